// The platform interface's operations keep the slot order hosts were built against.

#include "platform/bvxplatformimpl.h"
#include "platform/ibvxplatform.h"
#include "vortest.h"

#include <cstring>
#include <type_traits>

namespace {

// Slot of a virtual operation: the Itanium C++ ABI stores a pointer to a virtual member function
// as 1 + the byte offset of its slot in the table.
template <typename F> int slotOf(F f)
{
    // Under the Itanium ABI a member function pointer is two words: the function or slot word, and
    // a this-adjustment.
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "pointer to member function");
    std::ptrdiff_t words[2];
    std::memcpy(words, &f, sizeof words);
    // An odd first word marks a virtual function; the -1 makes a non-virtual operation fail the
    // comparison.
    if ((words[0] & 1) == 0)
        return -1; // not virtual
    // With 8-byte pointers, a first word of 17 gives (17 - 1) / 8 = 2, the third slot.
    return int((words[0] - 1) / std::ptrdiff_t(sizeof(void *)));
}

} // namespace

class TestSlots : public QObject
{
    Q_OBJECT
private slots:
    void interfaceHasNoData()
    {
        QVERIFY(std::is_polymorphic<IBVXPlatform>::value);
        QVERIFY(std::is_abstract<IBVXPlatform>::value);
        // With no virtual destructor the table has no destructor entries, so slot 0 is the first
        // operation.
        QVERIFY(!std::has_virtual_destructor<IBVXPlatform>::value);
        // One table pointer and nothing else, so the interface holds no data.
        QCOMPARE(sizeof(IBVXPlatform), sizeof(void *));
        // The implementation's table starts with the interface's.
        QVERIFY((std::is_base_of<IBVXPlatform, BVXPlatformImpl>::value));
    }

    void slotOrder_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("implSlot");
// Each row is named after its operation; n counts from 1 while the slot counts from 0. Checking
// BVXPlatformImpl's pointer as well requires each override to keep the interface's slot.
#define SLOT_ROW(n, name)                                                                                    \
    QTest::newRow(#name) << slotOf(&IBVXPlatform::name) << (n - 1) << slotOf(&BVXPlatformImpl::name)
        SLOT_ROW(1, LoadImageFromPath);
        SLOT_ROW(2, LoadImageFromPhotoshop);
        SLOT_ROW(3, GetImage);
        SLOT_ROW(4, ApplyCorrection);
        SLOT_ROW(5, ApplyCorrectionFullAsync);
        SLOT_ROW(6, ApplyPhotoshopColorCorrection);
        SLOT_ROW(7, CopyImageResizedForAI);
        SLOT_ROW(8, ProcessImageFromPath);
        SLOT_ROW(9, ProcessImageForPhotoshop);
        SLOT_ROW(10, GetListOfLuts);
        SLOT_ROW(11, GetFaceList);
        SLOT_ROW(12, GetFaceListFD);
        SLOT_ROW(13, ReplaceFace);
        SLOT_ROW(14, AddFaces);
        SLOT_ROW(15, ResetFaces);
        SLOT_ROW(16, GetHistogram);
        SLOT_ROW(17, GetImageProperties);
        SLOT_ROW(18, CreateThumbnail);
        SLOT_ROW(19, CreateMask);
        SLOT_ROW(20, ReleaseThumbnail);
        SLOT_ROW(21, GetFinishingLut);
        SLOT_ROW(22, GetImageFingerprint);
        SLOT_ROW(23, toLowRes);
        SLOT_ROW(24, setSingleThreaded);
        SLOT_ROW(25, setProcessingDelegate);
        SLOT_ROW(26, processingDelegate);
        SLOT_ROW(27, GetAutoSkintoneParameters);
        SLOT_ROW(28, setCustomMask);
        SLOT_ROW(29, setDetectionFacemesh);
        SLOT_ROW(30, setAIEngines);
        // Release takes the last slot, 30.
        SLOT_ROW(31, Release);
#undef SLOT_ROW
    }
    void slotOrder()
    {
        QFETCH(int, slot);
        QFETCH(int, expected);
        QFETCH(int, implSlot);
        QCOMPARE(slot, expected);
        QCOMPARE(implSlot, expected);
    }
};

VOR_TEST_MAIN(TestSlots)
#include "tst_slots.moc"
