/*
 * Takes a scratch buffer from the host's buffer procedures when the record offers them, else from
 * malloc, and remembers which so that release returns it the same way.
 */
#include "platform/host/filterrecord.h"

#include <cstdlib>
#include <limits>

uint8_t *FilterScratchBuffer::allocate(const FilterRecord *record, std::size_t size)
{
    // Any earlier buffer is returned first, so one object holds at most one.
    release();
    if (size == 0)
        return nullptr;
    const FilterBufferProcs *procs = record ? record->bufferProcs : nullptr;
    if (procs && procs->allocateProc && procs->lockProc && procs->freeProc &&
        size <= std::size_t(std::numeric_limits<int32_t>::max())) {
        FilterBufferID buffer = nullptr;
        if (procs->allocateProc(int32_t(size), &buffer) == 0 && buffer) {
            void *memory = procs->lockProc(buffer, true);
            if (memory) {
                m_procs = procs;
                m_buffer = buffer;
                m_data = static_cast<uint8_t *>(memory);
                return m_data;
            }
            procs->freeProc(buffer);
        }
        // When the host offers the procedures but fails, this gives null, with no fall-back to the
        // heap.
        return nullptr;
    }
    m_data = static_cast<uint8_t *>(std::malloc(size));
    m_heap = m_data != nullptr;
    return m_data;
}

void FilterScratchBuffer::release()
{
    if (m_heap) {
        std::free(m_data);
    } else if (m_procs && m_buffer) {
        if (m_procs->unlockProc)
            m_procs->unlockProc(m_buffer);
        m_procs->freeProc(m_buffer);
    }
    m_procs = nullptr;
    m_buffer = nullptr;
    m_data = nullptr;
    // Clearing every field makes a second release, such as the destructor's, do nothing.
    m_heap = false;
}
