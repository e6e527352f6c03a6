/*
 * Holds face-mesh landmark blocks that one thread writes and others read. Each write builds a new
 * immutable vector and swaps the shared pointer under the mutex, so a reader keeps a consistent
 * block even after later writes.
 */
#include "platform/facemesh/detectiondata.h"

#include "environment/fileutils.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace {
constexpr qint64 kFaceBytes = qint64(DetectionData::kFloatsPerFace) * qint64(sizeof(float));
}

// Starts with an empty block, so readers never see null.
DetectionData::DetectionData(void *owner) : m_owner(owner), m_block(std::make_shared<std::vector<float>>()) {}

void DetectionData::store(bool set, std::shared_ptr<const std::vector<float>> block)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = set;
    m_block = std::move(block);
}

void DetectionData::setDetectionFacemesh(int count, const float *landmarks)
{
    // The copy is built before locking, so it does not hold up readers. A count of 0 still marks
    // the mesh as set, with no faces.
    auto block = std::make_shared<std::vector<float>>();
    if (count > 0 && landmarks)
        block->assign(landmarks, landmarks + std::size_t(count) * kFloatsPerFace);
    store(true, std::move(block));
}

void DetectionData::copyFrom(const DetectionData &other)
{
    if (&other == this)
        return;
    bool set;
    std::shared_ptr<const std::vector<float>> block;
    {
        std::lock_guard<std::mutex> lock(other.m_mutex);
        set = other.m_set;
        block = other.m_block; // immutable once stored, so sharing it is a copy
    }
    store(set, std::move(block));
}

bool DetectionData::hasFacemesh() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

int DetectionData::faceMeshFaceCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_block->size() / kFloatsPerFace);
}

std::shared_ptr<const float> DetectionData::facemeshLandmarks(int index) const
{
    const std::shared_ptr<const std::vector<float>> block = facemeshBlock();
    const int count = int(block->size() / kFloatsPerFace);
    if (index < 0 || index >= count)
        return nullptr;
    // The aliasing constructor shares ownership of the whole block while pointing into it; index 2
    // starts at float 2868.
    return std::shared_ptr<const float>(block, block->data() + std::size_t(index) * kFloatsPerFace);
}

std::shared_ptr<const std::vector<float>> DetectionData::facemeshBlock() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_block;
}

bool DetectionData::fromDumpFacemesh(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    int32_t count = 0;
    if (file.read(reinterpret_cast<char *>(&count), sizeof count) != qint64(sizeof count))
        return false;
    // For 2 faces the file must be exactly 4 + 2 x 5736 = 11476 bytes. The 64-bit product cannot
    // overflow for any int32 count.
    if (count < 0 || file.size() != qint64(sizeof count) + qint64(count) * kFaceBytes)
        return false;
    auto block = std::make_shared<std::vector<float>>(std::size_t(count) * kFloatsPerFace);
    const qint64 bytes = qint64(count) * kFaceBytes;
    if (bytes > 0 && file.read(reinterpret_cast<char *>(block->data()), bytes) != bytes)
        return false;
    // Reached only after every check and read has succeeded, so a failure leaves the earlier
    // landmarks in place.
    store(true, std::move(block));
    return true;
}

bool DetectionData::toDumpFacemesh(const std::string &path) const
{
    const std::shared_ptr<const std::vector<float>> block = facemeshBlock();
    const int32_t count = int32_t(block->size() / kFloatsPerFace);
    if (count == 0)
        return false;
    // Replaces the file whole (a link at the name is replaced, never written through).
    ReplacingFile file(QString::fromStdString(path));
    const qint64 bytes = qint64(count) * kFaceBytes;
    // The && chain stops at the first failure, so commit is reached only after both writes.
    return file.isOpen() && file.write(reinterpret_cast<const char *>(&count), sizeof count) &&
           file.write(reinterpret_cast<const char *>(block->data()), bytes) && file.commit();
}
