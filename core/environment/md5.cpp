// MD5 as RFC 1321 describes it: 512-bit blocks, four rounds of sixteen steps, little-endian words.
#include "environment/md5.h"

#include <cstring>
#include <ostream>

namespace {

// Per-step additive constants: the integer part of 2^32 * |sin(i)|, i = 1..64.
const std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts of each round, four per round, repeated.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The first padding byte is 0x80 and the other 63 are zero by aggregate initialisation. finalize()
// appends between 1 and 64 of them, so the table is long enough for any pad length it asks for.
const unsigned char kPadding[64] = {0x80};

// n always comes from kShift, between 4 and 23, so neither shift reaches 32, which would be
// undefined for a 32-bit operand.
inline std::uint32_t rotateLeft(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Reads the 64-byte block as sixteen little-endian words whatever the host byte order is; for
// example, bytes 01 02 03 04 give the word 0x04030201.
void decode(std::uint32_t out[16], const unsigned char in[64])
{
    for (int i = 0; i < 16; ++i)
        out[i] = std::uint32_t(in[4 * i]) | (std::uint32_t(in[4 * i + 1]) << 8) |
                 (std::uint32_t(in[4 * i + 2]) << 16) | (std::uint32_t(in[4 * i + 3]) << 24);
}

// This is the inverse of decode() for the given number of words, each written low byte first.
// finalize() uses it for the 8-byte bit count and for the 16-byte digest.
void encode(unsigned char *out, const std::uint32_t *in, int words)
{
    for (int i = 0; i < words; ++i) {
        out[4 * i] = static_cast<unsigned char>(in[i] & 0xff);
        out[4 * i + 1] = static_cast<unsigned char>((in[i] >> 8) & 0xff);
        out[4 * i + 2] = static_cast<unsigned char>((in[i] >> 16) & 0xff);
        out[4 * i + 3] = static_cast<unsigned char>((in[i] >> 24) & 0xff);
    }
}

} // namespace

MD5::MD5()
{
    init();
}

MD5::MD5(const std::string &text)
{
    init();
    // Fed in pieces, so texts longer than one call can take are digested whole.
    const char *data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // Each piece is capped at 2^30 bytes so that it fits update()'s unsigned int length; for
        // example, a 3 GiB text goes in as three 1 GiB pieces.
        const unsigned int piece = left > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(left);
        update(data, piece);
        data += piece;
        left -= piece;
    }
    finalize();
}

// Resets everything, so an object can start a new digest after finalize(); update() ignores input
// until this is called.
void MD5::init()
{
    m_finalized = false;
    std::memset(m_buffer, 0, sizeof m_buffer);
    std::memset(m_digest, 0, sizeof m_digest);
    m_count[0] = 0;
    m_count[1] = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
}

void MD5::transform(const unsigned char block[BlockSize])
{
    std::uint32_t x[16];
    decode(x, block);
    // Each of the 64 steps adds a round function of b, c and d, a message word and a constant to
    // a, then rotates it. The roles then shift (a takes d, d takes c, c takes b, b gains the
    // result), and the block's outcome is added to the chaining state.
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int k;
        switch (round) {
        case 0: // F(b, c, d) = (b & c) | (~b & d)
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1: // G(b, c, d) = (b & d) | (c & ~d)
            f = (b & d) | (c & ~d);
            // Words are visited in a stride-5 order; for example, i = 16 gives (80 + 1) % 16 = 1,
            // and i = 17 gives 86 % 16 = 6.
            k = (5 * i + 1) % 16;
            break;
        case 2: // H(b, c, d) = b ^ c ^ d
            f = b ^ c ^ d;
            // For example, i = 32 gives 101 % 16 = 5, and i = 33 gives 104 % 16 = 8.
            k = (3 * i + 5) % 16;
            break;
        default: // I(b, c, d) = c ^ (b | ~d)
            f = c ^ (b | ~d);
            // For example, i = 48 gives word 0, and i = 49 gives 343 % 16 = 7.
            k = (7 * i) % 16;
            break;
        }
        const std::uint32_t rotated = rotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    // Clears the decoded message words from the stack once the block is done.
    std::memset(x, 0, sizeof x);
}

void MD5::update(const unsigned char *input, unsigned int length)
{
    if (m_finalized || length == 0)
        return;
    // Gives the number of bytes already waiting in m_buffer: the bit count divided by 8, modulo
    // 64.
    unsigned int index = (m_count[0] >> 3) & 0x3f;
    // The count is 64 bits kept in two words: a carry is added when the low word wraps, and
    // length's top three bits go to the high word. For example, a length of 2^29 adds 0 to the low
    // word and 1 to the high word.
    const std::uint32_t bits = std::uint32_t(length) << 3;
    m_count[0] += bits;
    if (m_count[0] < bits)
        ++m_count[1];
    m_count[1] += std::uint32_t(length) >> 29;

    const unsigned int partLength = BlockSize - index;
    unsigned int i = 0;
    // For example, with 60 bytes buffered and a length of 10, 4 bytes complete the block, which is
    // hashed. The loop is skipped because 6 < 64, and the last 6 bytes are buffered from offset 0.
    if (length >= partLength) {
        std::memcpy(&m_buffer[index], input, partLength);
        transform(m_buffer);
        // Compared as what is left, so lengths close to 2^32 cannot wrap around.
        for (i = partLength; length - i >= BlockSize; i += BlockSize)
            transform(&input[i]);
        index = 0;
    }
    std::memcpy(&m_buffer[index], &input[i], length - i);
}

void MD5::update(const char *input, unsigned int length)
{
    update(reinterpret_cast<const unsigned char *>(input), length);
}

MD5 &MD5::finalize()
{
    if (m_finalized)
        return *this;
    unsigned char bits[8];
    // The length is captured before padding because the padding updates also add to m_count.
    encode(bits, m_count, 2);
    // Pad to 56 bytes modulo 64, then append the length in bits.
    const unsigned int index = (m_count[0] >> 3) & 0x3f;
    // For example, with 60 bytes buffered, the pad is 120 - 60 = 60 bytes, reaching 120 ≡ 56 mod
    // 64, so the 8-byte length ends a second block.
    const unsigned int padLength = index < 56 ? 56 - index : 120 - index;
    update(kPadding, padLength);
    update(bits, 8);
    encode(m_digest, m_state, 4);
    // Only the digest stays meaningful; later finalize() calls return without changing it.
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_count[0] = 0;
    m_count[1] = 0;
    m_finalized = true;
    return *this;
}

std::string MD5::hexdigest() const
{
    if (!m_finalized)
        return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // High nibble first, so the byte 0xa5 becomes "a5".
        text[2 * i] = digits[m_digest[i] >> 4];
        text[2 * i + 1] = digits[m_digest[i] & 0x0f];
    }
    return text;
}

std::string MD5::string() const
{
    if (!m_finalized)
        return std::string();
    // The length is given explicitly, so digest bytes that are zero do not cut the string short.
    return std::string(reinterpret_cast<const char *>(m_digest), sizeof m_digest);
}

std::ostream &operator<<(std::ostream &out, MD5 md5)
{
    return out << md5.hexdigest();
}

std::string md5(const std::string &text)
{
    return MD5(text).hexdigest();
}
