#pragma once

// Face-mesh landmarks of an image as the platform keeps them for the face-mesh masks: per face
// 478 landmarks of three floats. Set and read from different threads: the landmark block is
// replaced whole under a lock and readers hold a shared reference to the block they got.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DetectionData
{
public:
    // Floats of one face: 478 landmarks of x, y, z.
    static constexpr int kFloatsPerFace = 1434;

    explicit DetectionData(void *owner = nullptr);
    DetectionData(const DetectionData &) = delete;
    DetectionData &operator=(const DetectionData &) = delete;

    // Marks the face mesh as set and keeps a copy of count x 1434 floats (nothing for a count of
    // 0 or below, or without landmarks).
    void setDetectionFacemesh(int count, const float *landmarks);
    void copyFrom(const DetectionData &other);

    bool hasFacemesh() const;
    int faceMeshFaceCount() const;
    // The 1434 floats of face index, kept alive by the returned reference; null out of range.
    std::shared_ptr<const float> facemeshLandmarks(int index) const;
    // All faces' landmarks, one block (empty when none).
    std::shared_ptr<const std::vector<float>> facemeshBlock() const;

    // Reads a dump file: a 4-byte face count in host order, then count x 1434 floats. The file
    // is checked (count >= 0, size exactly 4 + count x 5736 bytes) before anything is allocated;
    // false and nothing changed for a file that cannot be opened or does not check.
    bool fromDumpFacemesh(const std::string &path);
    // Writes the dump file atomically; nothing is written (false) without faces.
    bool toDumpFacemesh(const std::string &path) const;

    void *owner() const { return m_owner; }

private:
    void store(bool set, std::shared_ptr<const std::vector<float>> block);

    void *m_owner;
    mutable std::mutex m_mutex;
    bool m_set = false;
    std::shared_ptr<const std::vector<float>> m_block; // never null
};
