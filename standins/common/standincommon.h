#pragma once

// Helpers shared by the stand-in libraries: exported symbols, a thread-safe call log and
// access to the samples of the engine's pixel formats.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin {

// Calls made since the last reset (counts by name, the latest entries in order), guarded for
// calls from many threads.
class CallLog
{
public:
    void add(const std::string &entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The libraries also serve long-running programs: only the latest entries are kept.
        if (m_lines.size() >= kMaxLines)
            m_lines.pop_front();
        m_lines.push_back(entry);
        const std::string name = entry.substr(0, entry.find(' '));
        ++m_counts[name];
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        m_counts.clear();
    }
    int count(const char *name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!name)
            return 0;
        auto it = m_counts.find(name);
        return it == m_counts.end() ? 0 : it->second;
    }
    // Copies the log, one entry a line, NUL-terminated and cut to size; returns the full length.
    int copy(char *buffer, int size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const std::string &line : m_lines)
            all += line + "\n";
        if (buffer && size > 0) {
            const size_t n = std::min(all.size(), static_cast<size_t>(size - 1));
            std::memcpy(buffer, all.data(), n);
            buffer[n] = '\0';
        }
        return static_cast<int>(all.size());
    }

private:
    std::mutex m_mutex;
    static constexpr size_t kMaxLines = 4096;
    std::deque<std::string> m_lines;
    std::map<std::string, int> m_counts;
};

// Layout of one interleaved pixel: sample size, samples per pixel and the positions of red,
// green, blue and alpha (-1 without alpha).
struct Layout
{
    int sampleBytes = 0;
    int samples = 0;
    int r = 0, g = 1, b = 2, a = -1;
    int pixelBytes() const { return sampleBytes * samples; }
    int maxValue() const { return sampleBytes == 2 ? 65535 : 255; }
};

// The engine's pixel formats 0..7; false for any other code.
inline bool engineLayout(int format, Layout *out)
{
    Layout l;
    switch (format) {
    case 0:
        l = {1, 3, 2, 1, 0, -1};
        break; // 8-bit BGR
    case 1:
        l = {1, 3, 0, 1, 2, -1};
        break; // 8-bit RGB
    case 2:
        l = {1, 4, 0, 1, 2, 3};
        break; // 8-bit RGBA
    case 3:
        l = {2, 3, 2, 1, 0, -1};
        break; // 16-bit BGR
    case 4:
        l = {2, 4, 2, 1, 0, 3};
        break; // 16-bit BGRA
    case 5:
        l = {1, 4, 2, 1, 0, 3};
        break; // 8-bit BGRA
    case 6:
        l = {2, 3, 0, 1, 2, -1};
        break; // 16-bit RGB
    case 7:
        l = {2, 4, 0, 1, 2, 3};
        break; // 16-bit RGBA
    default:
        return false;
    }
    *out = l;
    return true;
}

// Checks an image description: pixels present, positive size, rows long enough.
inline bool validImage(const void *data, int width, int height, int stride, const Layout &l)
{
    return data && width > 0 && height > 0 && l.samples > 0 &&
           static_cast<int64_t>(stride) >= static_cast<int64_t>(width) * l.pixelBytes();
}

inline int readSample(const uint8_t *pixel, int index, int sampleBytes)
{
    if (sampleBytes == 2) {
        uint16_t v;
        std::memcpy(&v, pixel + 2 * index, 2);
        return v;
    }
    return pixel[index];
}

inline void writeSample(uint8_t *pixel, int index, int sampleBytes, int value)
{
    if (sampleBytes == 2) {
        const uint16_t v = static_cast<uint16_t>(std::clamp(value, 0, 65535));
        std::memcpy(pixel + 2 * index, &v, 2);
    } else {
        pixel[index] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
}

// Red, green and blue of one pixel on the 0..1 scale.
inline void readRgb(const uint8_t *pixel, const Layout &l, double rgb[3])
{
    const double m = l.maxValue();
    rgb[0] = readSample(pixel, l.r, l.sampleBytes) / m;
    rgb[1] = readSample(pixel, l.g, l.sampleBytes) / m;
    rgb[2] = readSample(pixel, l.b, l.sampleBytes) / m;
}

// Writes red, green and blue (0..1 scale, truncated and clamped; an unchanged value is written back
// exactly); alpha is never touched.
inline void writeRgb(uint8_t *pixel, const Layout &l, const double rgb[3])
{
    const double m = l.maxValue();
    writeSample(pixel, l.r, l.sampleBytes, static_cast<int>(std::clamp(rgb[0], 0.0, 1.0) * m + 1e-7));
    writeSample(pixel, l.g, l.sampleBytes, static_cast<int>(std::clamp(rgb[1], 0.0, 1.0) * m + 1e-7));
    writeSample(pixel, l.b, l.sampleBytes, static_cast<int>(std::clamp(rgb[2], 0.0, 1.0) * m + 1e-7));
}

} // namespace standin
