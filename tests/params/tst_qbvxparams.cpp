/*
 * Tests QBVXParams, the editor's stack of parameter layers with one mask per layer and one shared
 * crop. Stacks are built from a count, from a single record, from another stack or by borrowing
 * the arrays of an engine BVXParamsStack. The tests check which of these own their arrays, what
 * copies and assignments duplicate, and which fields IsEqual compares. They also check how
 * ToBVXParamsStack exposes the stack to the engine, hiding the graduated-filter masks while those
 * filters are off. Edge cases cover empty, negative, single-layer and null stacks and out-of-range
 * swaps.
 */
#include "vortest.h"

#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"
#include "params/qbvxparams.h"

#include <cstring>
#include <memory>

// The editor's layered stack: construction, ownership, copies, comparison and the engine stack.
class TestQBVXParams : public QObject
{
    Q_OBJECT
private slots:
    // Resets the product id, since vorelleLayers changes the defaults of new layers.
    void init() { vortest::resetEnvironment(); }

    void newStack()
    {
        QBVXParams p(4);
        QCOMPARE(p.count(), 4);
        BVXParams defaults;
        BVX::initializeDefaultParams(&defaults);
        for (int i = 0; i < 4; ++i) {
            // Each layer starts as the default record, compared byte for byte.
            QVERIFY(std::memcmp(&p.layers[i], &defaults, sizeof defaults) == 0);
            // Only mask 0 covers the whole image; the other masks start unused but with centred
            // geometry.
            QCOMPARE(p.masks[i].type, i == 0 ? int(MASK_ALL) : int(MASK_NONE));
            QCOMPARE(p.masks[i].feather, 0.5f);
            QCOMPARE(p.masks[i].centerX, 0.5f);
            QCOMPARE(p.masks[i].width, 0.0f);
            QVERIFY(!p.masks[i].invert);
        }
        QVERIFY(!p.crop->bFlipX && !p.crop->bFlipY);
        QCOMPARE(p.crop->crop_w, 1.0f);
        QCOMPARE(p.crop->crop_center_x, 0.5f);
        QCOMPARE(p.crop->angle45, 0.0f);
        QVERIFY(!p.gradFiltersEnabled());
        // numStackRuns reports 1 for a new stack and 2 once graduated filters are on.
        QCOMPARE(p.numStackRuns(), 1);
        QVERIFY(!p.finishingToolsEnabled());
        p.layers[3].bGroupFinishing = true;
        // Finishing tools count as enabled when any layer's Finishing group is on, here the last
        // one.
        QVERIFY(p.finishingToolsEnabled());
    }

    void vorelleLayers()
    {
        Environment::setProductId("Vorelle Photo 2");
        QBVXParams p(2);
        // Under the Vorelle product, extra layers get a contrast of 0.2 and version 6.
        QCOMPARE(p.layers[1].contrast, 0.2f);
        QCOMPARE(p.layers[1].iVersion, 6);
    }

    void fromRecordAndFromStack()
    {
        BVXParams record;
        BVX::initializeEmptyParams(&record);
        record.strength = 17;
        // Built from one record, the stack still has four layers: layer 0 takes the record and the
        // rest are defaults with strength 100.
        QBVXParams fromRecord(&record);
        QCOMPARE(fromRecord.count(), 4);
        QCOMPARE(fromRecord.layers[0].strength, 17);
        QCOMPARE(fromRecord.layers[1].strength, 100);

        fromRecord.masks[2].type = MASK_BOTTOM;
        // The graduated-filter flag is derived from the masks, so it is recomputed after a mask
        // type changes.
        fromRecord.initializeGradFiltersEnabled();
        fromRecord.crop->crop_w = 0.5f;
        // The pointer constructor makes a deep copy with a new layer array but the same contents,
        // masks, crop and filter flag.
        QBVXParams copy(&fromRecord);
        QCOMPARE(copy.count(), 4);
        QVERIFY(copy.layers != fromRecord.layers);
        QCOMPARE(copy.layers[0].strength, 17);
        QCOMPARE(copy.masks[2].type, int(MASK_BOTTOM));
        QCOMPARE(copy.crop->crop_w, 0.5f);
        QVERIFY(copy.gradFiltersEnabled());
        QVERIFY(copy.IsEqual(&fromRecord));
    }

    void gradFiltersAndEngineStack()
    {
        QBVXParams p(4);
        p.layers[0].iVersion = 0;
        p.masks[1].type = MASK_TOP;
        // Mask 1 set to top turns the graduated filters on, which raises the number of runs to 2.
        p.initializeGradFiltersEnabled();
        QVERIFY(p.gradFiltersEnabled());
        QCOMPARE(p.numStackRuns(), 2);

        BVXParamsStack s;
        // Filling the engine stack with a byte pattern first shows that ToBVXParamsStack writes
        // every field, including the face pointer and count.
        std::memset(&s, 0xee, sizeof s);
        p.ToBVXParamsStack(&s);
        QCOMPARE(s.count, 4);
        // With filters on, the engine stack points straight at the editor's arrays rather than at
        // copies.
        QCOMPARE(s.params, p.layers);
        QCOMPARE(s.masks, p.masks);
        QCOMPARE(s.crop, p.crop);
        QVERIFY(!s.faces);
        QCOMPARE(s.faceCount, 0);
        // The export also stamps layer 0 with version 6, replacing the 0 set above.
        QCOMPARE(p.layers[0].iVersion, 6);
        QCOMPARE(s.masks[1].type, int(MASK_TOP));

        // With the graduated filters off the engine skips masks 1 and 2; the user's masks stay.
        p.masks[2].type = MASK_RADIAL;
        p.setGradFiltersEnabled(false);
        p.ToBVXParamsStack(&s);
        QCOMPARE(s.params, p.layers);
        // With filters off the engine gets a separate mask array in which masks 1 and 2 read as
        // none, while the editor's own masks keep their types.
        QVERIFY(s.masks != p.masks);
        QCOMPARE(s.masks[0].type, int(MASK_ALL));
        QCOMPARE(s.masks[1].type, int(MASK_NONE));
        QCOMPARE(s.masks[2].type, int(MASK_NONE));
        QCOMPARE(s.masks[3].type, int(MASK_NONE));
        QCOMPARE(p.masks[1].type, int(MASK_TOP));
        QCOMPARE(p.masks[2].type, int(MASK_RADIAL));
        p.setGradFiltersEnabled(true);
        p.ToBVXParamsStack(&s);
        // Turning the filters back on points the engine at the editor's masks again.
        QCOMPARE(s.masks, p.masks);
    }

    // IsEqual compares layers, the filter flag and the masks in use, and compares the crop only
    // while some mask from index 1 on is in use.
    void equality()
    {
        QBVXParams a(4), b(4);
        QVERIFY(a.IsEqual(&b));
        b.crop->crop_center_x = 0.2f;
        QVERIFY(a.IsEqual(&b)); // no mask from 1 on in use
        a.masks[1].type = MASK_TOP;
        b.masks[1].type = MASK_TOP;
        // With mask 1 in use on both sides, the differing crop centre makes the stacks unequal.
        QVERIFY(!a.IsEqual(&b));
        b.crop->crop_center_x = 0.5f;
        b.crop->angle45 = 10;
        QVERIFY(a.IsEqual(&b)); // angle45 is not compared
        // Resetting mask 1 in both stacks makes the crop irrelevant again for the following
        // checks.
        a.masks[1].type = b.masks[1].type = MASK_NONE;

        // Geometry of masks that are off in both stacks does not count; of a used one it does.
        b.masks[2].centerY = 0.9f;
        QVERIFY(a.IsEqual(&b));
        b.masks[0].feather = 0.1f;
        QVERIFY(!a.IsEqual(&b));
        b.masks[0].feather = 0.5f;

        b.setGradFiltersEnabled(true);
        // The graduated-filter flag is compared on its own, whatever the masks hold.
        QVERIFY(!a.IsEqual(&b));
        b.setGradFiltersEnabled(false);
        b.layers[2].iDeltaR = 4;
        QVERIFY(!a.IsEqual(&b));
        b.layers[2].iDeltaR = 0;
        b.layers[2].bvOpacity = 3; // not part of the comparison
        QVERIFY(a.IsEqual(&b));

        QBVXParams three(3);
        // Stacks of different sizes and a null pointer are never equal.
        QVERIFY(!a.IsEqual(&three));
        QVERIFY(!a.IsEqual(nullptr));
    }

    // A stack built from an engine stack borrows its layers, masks and crop. Writes go through to
    // the caller's arrays, and neither destruction nor assignment frees them.
    void borrowedStackReleasesNothing()
    {
        std::unique_ptr<BVXParams[]> layers(new BVXParams[3]);
        std::unique_ptr<BVXMask[]> masks(new BVXMask[3]);
        BVXCropSettings crop = BVX::defaultCrop();
        for (int i = 0; i < 3; ++i) {
            BVX::initializeDefaultParams(&layers[i]);
            masks[i] = BVX::defaultMask(0.5f);
        }
        masks[2].type = MASK_RADIAL;
        BVX_FACE face = {};
        // The fields are, in order, the count, layers, masks, crop, faces and face count, as read
        // back in gradFiltersAndEngineStack.
        BVXParamsStack s = {3, layers.get(), masks.get(), &crop, &face, 1};
        {
            QBVXParams borrowed(&s);
            QCOMPARE(borrowed.count(), 3);
            QCOMPARE(borrowed.layers, layers.get());
            QCOMPARE(borrowed.crop, &crop);
            // The flag is derived from the borrowed masks, where mask 2 is radial.
            QVERIFY(borrowed.gradFiltersEnabled());
            borrowed.layers[1].strength = 5;
            QCOMPARE(layers[1].strength, 5);

            // A copy owns its arrays; later changes of the source do not reach it.
            QBVXParams copy(borrowed);
            QVERIFY(copy.layers != layers.get());
            layers[1].strength = 6;
            QCOMPARE(copy.layers[1].strength, 5);

            // Assigning to the borrowing stack frees nothing of the engine stack's arrays.
            QBVXParams other(2);
            // Assignment gives the borrowing stack arrays of its own, copied from the two layers
            // of other, and drops the borrowed pointers without freeing them.
            borrowed = other;
            QCOMPARE(borrowed.count(), 2);
            QVERIFY(borrowed.layers != layers.get());
        }
        // The arrays are still ours (the sanitizers report a double free otherwise).
        QCOMPARE(layers[1].strength, 6);
        QCOMPARE(masks[2].type, int(MASK_RADIAL));

        // A stack whose arrays are null yields an empty stack despite its count of 2, and a null
        // stack does the same; the empty stack still reports one run.
        BVXParamsStack empty = {2, nullptr, nullptr, nullptr, nullptr, 0};
        QBVXParams none(&empty);
        QCOMPARE(none.count(), 0);
        QBVXParams fromNull(static_cast<BVXParamsStack *>(nullptr));
        QCOMPARE(fromNull.count(), 0);
        QCOMPARE(fromNull.numStackRuns(), 1);
    }

    // Assignment deep-copies all three arrays and the filter flag, and must survive
    // self-assignment and a source that borrows the target's own arrays.
    void assignment()
    {
        QBVXParams source(4);
        source.layers[2].TCC = 42;
        source.masks[1].type = MASK_TOP;
        source.crop->bFlipX = true;
        source.setGradFiltersEnabled(true);

        QBVXParams target(2);
        target = source;
        QCOMPARE(target.count(), 4);
        QVERIFY(target.layers != source.layers);
        QVERIFY(target.masks != source.masks);
        QVERIFY(target.crop != source.crop);
        QVERIFY(target.IsEqual(&source));
        source.layers[2].TCC = 1;
        source.crop->bFlipX = false;
        QCOMPARE(target.layers[2].TCC, 42);
        QVERIFY(target.crop->bFlipX);

        // Self-assignment and self-copy leave the stack as it was.
        BVXParams *before = target.layers;
        QBVXParams &alias = target;
        // Assigning a stack to itself keeps the same layer array rather than reallocating it.
        target = alias;
        QCOMPARE(target.layers, before);
        QCOMPARE(target.layers[2].TCC, 42);
        // CopyParams with itself as source leaves the values intact.
        target.CopyParams(&target);
        QCOMPARE(target.layers[2].TCC, 42);

        // Assigning a stack that borrows this stack's own arrays.
        BVXParamsStack engine;
        target.ToBVXParamsStack(&engine);
        // The masks are set explicitly to the target's array, so the borrower aliases the target's
        // layers, masks and crop, and the values must survive the assignment that replaces those
        // arrays.
        engine.masks = target.masks;
        QBVXParams borrower(&engine);
        target = borrower;
        QCOMPARE(target.layers[2].TCC, 42);
        QCOMPARE(target.count(), 4);
    }

    void smallStacks()
    {
        // A stack of zero layers has no layer or mask arrays but still has a crop, and exports a
        // count of 0.
        QBVXParams zero(0);
        QCOMPARE(zero.count(), 0);
        QVERIFY(!zero.layers && !zero.masks);
        QVERIFY(zero.crop);
        QCOMPARE(zero.numStackRuns(), 1);
        QVERIFY(!zero.finishingToolsEnabled());
        BVXParamsStack s;
        zero.ToBVXParamsStack(&s);
        QCOMPARE(s.count, 0);
        // A negative count is treated as zero.
        QBVXParams negative(-5);
        QCOMPARE(negative.count(), 0);

        QBVXParams one(1);
        one.masks[0].type = MASK_RADIAL;
        // Mask 0 does not enable graduated filters, so a one-layer stack stays at one run and
        // exports its own mask array.
        QCOMPARE(one.numStackRuns(), 1);
        QVERIFY(!one.gradFiltersEnabled());
        one.ToBVXParamsStack(&s);
        QCOMPARE(s.masks, one.masks);

        // Copying between stacks of different sizes touches only the layers both have.
        QBVXParams four(4);
        four.layers[0].TCC = 9;
        four.layers[3].TCC = 8;
        // Copying four layers into one copies only layer 0, and copying two into four leaves
        // layers 2 and 3 as they were.
        one.CopyParams(&four);
        QCOMPARE(one.layers[0].TCC, 9);
        QBVXParams two(2);
        two.layers[1].TCC = 7;
        four.CopyParams(&two);
        QCOMPARE(four.layers[1].TCC, 7);
        QCOMPARE(four.layers[3].TCC, 8);
        // Copies to or from an empty stack, including the background-mask copy, change nothing in
        // the non-empty stack.
        zero.CopyParams(&four);
        four.CopyParams(&zero);
        four.CopyJobBGMaskParams(&zero);
    }

    void backgroundMaskAndSwaps()
    {
        QBVXParams a(4), b(4);
        b.layers[0].bgm_iTolerance = 1;
        b.layers[0].bgm_iMaskParam1 = 2;
        b.layers[0].bgm_iExposure = 3;
        b.layers[0].bgm_iMaskParam2 = 4;
        b.layers[0].bgm_iBG = 5;
        b.layers[1].bgm_iTolerance = 6;
        const BVXParams before = a.layers[0];
        // A null source leaves the record byte for byte unchanged.
        a.CopyJobBGMaskParams(nullptr);
        QVERIFY(std::memcmp(&a.layers[0], &before, sizeof before) == 0);
        // Only four background-mask fields of layer 0 are copied; bgm_iBG and every other layer
        // keep their own values.
        a.CopyJobBGMaskParams(&b);
        QCOMPARE(a.layers[0].bgm_iTolerance, 1);
        QCOMPARE(a.layers[0].bgm_iMaskParam1, 2);
        QCOMPARE(a.layers[0].bgm_iExposure, 3);
        QCOMPARE(a.layers[0].bgm_iMaskParam2, 4);
        QCOMPARE(a.layers[0].bgm_iBG, before.bgm_iBG);
        QCOMPARE(a.layers[1].bgm_iTolerance, before.bgm_iTolerance);

        a.layers[1].TCC = 11;
        a.layers[2].TCC = 22;
        // Swapping a layer with itself changes nothing.
        a.swapParams(2, 2);
        QCOMPARE(a.layers[2].TCC, 22);
        a.swapParams(1, 2);
        QCOMPARE(a.layers[1].TCC, 22);
        QCOMPARE(a.layers[2].TCC, 11);
        a.swapParams(1, 9); // outside the stack: nothing happens
        QCOMPARE(a.layers[1].TCC, 22);
        // Swapping masks moves the whole-image mask from slot 0 to slot 3.
        a.swapMasks(0, 3);
        QCOMPARE(a.masks[3].type, int(MASK_ALL));
        QCOMPARE(a.masks[0].type, int(MASK_NONE));
        // A negative index is ignored just like one past the end.
        a.swapMasks(-1, 0);
        QCOMPARE(a.masks[0].type, int(MASK_NONE));
    }
};

VOR_TEST_GUILESS_MAIN(TestQBVXParams)
#include "tst_qbvxparams.moc"
