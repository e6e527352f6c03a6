#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// MD5 message digest (RFC 1321).
class MD5
{
public:
    MD5();
    // Digests the bytes of text and finalises at once.
    explicit MD5(const std::string &text);

    void init();
    void update(const unsigned char *input, unsigned int length);
    void update(const char *input, unsigned int length);
    MD5 &finalize();
    // 32 lower-case hexadecimal digits; empty before finalize().
    std::string hexdigest() const;
    // The 16 raw digest bytes; empty before finalize().
    std::string string() const;

private:
    enum
    {
        BlockSize = 64
    };

    void transform(const unsigned char block[BlockSize]);

    bool m_finalized;
    unsigned char m_buffer[BlockSize];
    std::uint32_t m_count[2]; // message length in bits, low word first
    std::uint32_t m_state[4];
    unsigned char m_digest[16];
};

std::ostream &operator<<(std::ostream &out, MD5 md5);

// Hexadecimal MD5 digest of the bytes of text.
std::string md5(const std::string &text);
