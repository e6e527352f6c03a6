/*
 * Exercises the hue widgets of the editor. FourHandleSlider has four handles, r, a, m and p, that
 * mark a feathered hue range on a 0..360 axis with red in the middle. ColorScale and ColorSlider
 * paint colour gradients, and HueDialog pairs a ColorSlider with a spin box. The helpers in the
 * anonymous namespace drive widgets synchronously with synthetic mouse events and compare rendered
 * pixels channel by channel within a tolerance. Each test function gets a fresh environment from
 * init and builds its own widgets, so no widget state carries over between tests. Each _data table
 * feeds the test function of the same name.
 */
#include "vortest.h"

#include "editor/tools/colorscale.h"
#include "editor/tools/colorslider.h"
#include "editor/tools/fourhandleslider.h"
#include "editor/tools/huedialog.h"
#include "editor/tools/spinboxwrapper.h"
#include "environment/environment.h"

#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>

namespace {

using Ramp = QVector<int>;

// Packs the four handle hues in r, a, m, p order, so a whole ramp is checked by one QCOMPARE
// against a Ramp literal.
Ramp rampOf(const FourHandleSlider &slider)
{
    return {slider.r(), slider.a(), slider.m(), slider.p()};
}

// Sends one mouse event at column x on the widget's vertical middle. QApplication::sendEvent
// delivers it synchronously, so the widget has already reacted when the call returns.
void sendMouse(QWidget *widget, QEvent::Type type, int x)
{
    const QPoint pos(x, widget->height() / 2);
    // button() names the button that caused the event, so a move carries none. buttons() is the
    // held state, which is empty only after the release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A single move between press and release makes the slider see the whole jump at once, which is
// how a fast drag arrives.
void drag(QWidget *widget, int from, int to)
{
    sendMouse(widget, QEvent::MouseButtonPress, from);
    sendMouse(widget, QEvent::MouseMove, to);
    sendMouse(widget, QEvent::MouseButtonRelease, to);
}

// Starts from a transparent image, so pixels the widget leaves unpainted read back with alpha 0;
// fourHandlePixels relies on this for the area outside the ramp.
QImage render(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Every channel, alpha included, may differ by at most tolerance, inclusive, to absorb
// antialiasing and rounding.
bool near(QColor actual, QColor expected, int tolerance = 8)
{
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance &&
           qAbs(actual.alpha() - expected.alpha()) <= tolerance;
}

// Formats a colour for the failure messages of QVERIFY2.
QString describe(QColor c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Walks all six unordered pairs of the four handles and stops at the first collision.
bool noCollisions(const FourHandleSlider &slider)
{
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (slider.handlesCollide(i, j))
                return false;
    return true;
}

} // namespace

class TestHue : public QObject
{
    Q_OBJECT

    std::unique_ptr<FourHandleSlider> makeSlider(int width)
    {
        auto slider = std::make_unique<FourHandleSlider>();
        // Height 10 matches the slider's sizeHint. The width sets pixels per axis unit, so at a
        // width of 360 one column is one unit, which the pixel positions in the tests below
        // assume.
        slider->resize(width, 10);
        return slider;
    }

private slots:
    // Qt Test calls init before every test function, so environment changes such as a product id
    // never leak from one test into the next.
    void init() { vortest::resetEnvironment(); }

    void defaults()
    {
        FourHandleSlider slider;
        // The default ramp spans 270..90 through red. Its centre, the middle of a = 330 and m = 30
        // going forward across 360, is 0.
        QCOMPARE(rampOf(slider), (Ramp{270, 330, 30, 90}));
        QCOMPARE(slider.center(), 0);
        QCOMPARE(slider.orientation(), Qt::Horizontal);
        QCOMPARE(slider.minimum(), 0);
        QCOMPARE(slider.maximum(), 360);
        // The preferred width is zero, so the layout decides the width and only the height of 10
        // is requested.
        QCOMPARE(slider.sizeHint(), QSize(0, 10));
    }

    void axis_data()
    {
        // Handle values run 0..360 with hue 0 at value 180, so hue = (value + 180) mod 360. Value
        // 365 clamps to 5 and shows hue 185. Value -4 wraps to 356, which is hue 176. Both ends, 0
        // and 360, are hue 180, and the clamp keeps 360 as 360.
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("clamped");
        QTest::newRow("start") << 0 << 180 << 0;
        QTest::newRow("middle is red") << 180 << 0 << 180;
        QTest::newRow("end") << 360 << 180 << 360;
        QTest::newRow("above the end") << 365 << 185 << 5;
        QTest::newRow("below the start") << -4 << 176 << 356;
    }

    void axis()
    {
        QFETCH(int, value);
        QFETCH(int, hue);
        QFETCH(int, clamped);
        FourHandleSlider slider;
        int v = value;
        // clampHandleValue changes its argument in place rather than returning a result.
        slider.clampHandleValue(v);
        QCOMPARE(v, clamped);
        QCOMPARE(slider.handleValueToHue(clamped), hue);
        // Converting a hue back always yields a value below 360, so the end value 360 comes back
        // as 0.
        QCOMPARE(slider.hueToHandleValue(hue), clamped % 360);
    }

    void handleGeometry()
    {
        auto slider = makeSlider(360);
        // Outer handles r and p are 9 wide and inner handles a and m are 5 wide. The offsets and
        // alignments place each picture relative to its value: r's picture ends on it, p's starts
        // on it, and a's and m's surround it.
        const int widths[] = {9, 5, 5, 9};
        const int offsets[] = {-8, -2, -2, 0};
        const int alignments[] = {2, 1, 1, 0};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(slider->getHandleWidth(i), widths[i]);
            QCOMPARE(slider->getHandleOffset(i), offsets[i]);
            QCOMPARE(slider->getHandleAlignment(i), alignments[i]);
            QCOMPARE(slider->outerHandle(i), i == 0 || i == 3);
        }
        // Default r is hue 270, which is value 90. Offset -8 and width 9 give columns 82..90.
        QCOMPARE(slider->handleRect(0), QRectF(82, 0, 9, 10));
        // A picture poking out on the left gets a copy shifted by +360, and one poking out on the
        // right gets a copy shifted by -360. A picture wholly inside the widget gets an empty
        // rectangle, meaning it needs no copy.
        QCOMPARE(slider->getWrappedHandleRect(QRectF(-3, 0, 9, 10)), QRectF(357, 0, 9, 10));
        QCOMPARE(slider->getWrappedHandleRect(QRectF(355, 0, 9, 10)), QRectF(-5, 0, 9, 10));
        QCOMPARE(slider->getWrappedHandleRect(QRectF(100, 0, 9, 10)), QRectF(0, 0, 0, 0));
    }

    void collisions_data()
    {
        QTest::addColumn<QRectF>("first");
        QTest::addColumn<QRectF>("second");
        QTest::addColumn<bool>("collide");
        // (0,0,5,10) and (4,0,5,10) share only the span 4..5, one pixel, which still counts as
        // apart; starting at 3 they share two pixels and collide. An empty rectangle never
        // collides.
        QTest::newRow("apart") << QRectF(0, 0, 5, 10) << QRectF(10, 0, 5, 10) << false;
        QTest::newRow("one pixel overlap allowed") << QRectF(0, 0, 5, 10) << QRectF(4, 0, 5, 10) << false;
        QTest::newRow("two pixels overlap") << QRectF(0, 0, 5, 10) << QRectF(3, 0, 5, 10) << true;
        QTest::newRow("empty rectangle") << QRectF(0, 0, 5, 10) << QRectF(0, 0, 0, 0) << false;
    }

    void collisions()
    {
        QFETCH(QRectF, first);
        QFETCH(QRectF, second);
        QFETCH(bool, collide);
        FourHandleSlider slider;
        // The result must not depend on argument order.
        QCOMPARE(slider.rectsCollide(first, second), collide);
        QCOMPARE(slider.rectsCollide(second, first), collide);
    }

    void centers_data()
    {
        // getCenter walks forward from "from" to "to" around the circle and takes the midpoint.
        // 350 to 20 is 30 degrees, so the centre is 350 + 15 = 365, which is 5. 300 to 10 is 70
        // degrees, giving 335.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("center");
        QTest::newRow("across red") << 350 << 20 << 5;
        QTest::newRow("plain") << 10 << 50 << 30;
        QTest::newRow("same hue") << 0 << 0 << 0;
        QTest::newRow("across red, centre below") << 300 << 10 << 335;
    }

    void centers()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, center);
        QCOMPARE(FourHandleSlider::getCenter(from, to), center);
        auto slider = makeSlider(360);
        // Builds a ramp whose a and m are from and to, with r 30 below a and p 30 above m, so the
        // slider's own centre must agree with getCenter.
        slider->setRamp((from + 330) % 360, from, to, (to + 30) % 360);
        QCOMPARE(slider->center(), center);
    }

    void programmaticChanges_data()
    {
        // emitted counts changed signals; a rejected call leaves the default ramp and stays
        // silent. add 60 lies past m = 30, so m moves to 60 and p keeps its 60-degree gap at 120.
        // add 300 pulls a to 300 and drags r along to 240. subtract 20 lies inside a..m nearer m,
        // and m ends 30 degrees below it at 350, with p at 50. subtract 340 moves a to 10 and r to
        // 310. Centring on 90 shifts every handle by +90.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("hue");
        QTest::addColumn<Ramp>("expected");
        QTest::addColumn<int>("emitted");
        const Ramp start{270, 330, 30, 90};
        // Any setRamp value outside 0..360, here m = 361 or m = -1, rejects the whole call.
        QTest::newRow("ramp with 361") << "ramp" << 361 << start << 0;
        QTest::newRow("ramp with -1") << "ramp" << -1 << start << 0;
        QTest::newRow("add inside a-m") << "add" << 0 << start << 0;
        QTest::newRow("add out of range") << "add" << 400 << start << 0;
        QTest::newRow("add nearer m") << "add" << 60 << Ramp{270, 330, 60, 120} << 1;
        QTest::newRow("add nearer a") << "add" << 300 << Ramp{240, 300, 30, 90} << 1;
        QTest::newRow("subtract the hue of r") << "subtract" << 270 << start << 0;
        QTest::newRow("subtract outside") << "subtract" << 180 << start << 0;
        QTest::newRow("subtract nearer the right") << "subtract" << 20 << Ramp{270, 330, 350, 50} << 1;
        QTest::newRow("subtract nearer the left") << "subtract" << 340 << Ramp{310, 10, 30, 90} << 1;
        QTest::newRow("centre on 90") << "center" << 90 << Ramp{0, 60, 120, 180} << 1;
        QTest::newRow("centre where it is") << "center" << 0 << start << 0;
        QTest::newRow("centre on 361") << "center" << 361 << start << 0;
    }

    void programmaticChanges()
    {
        QFETCH(QString, operation);
        QFETCH(int, hue);
        QFETCH(Ramp, expected);
        QFETCH(int, emitted);
        auto slider = makeSlider(360);
        QSignalSpy changed(slider.get(), &FourHandleSlider::changed);
        // The table uses only these four operation names; any other string would fall through to
        // setCenter.
        if (operation == QLatin1String("ramp"))
            slider->setRamp(10, 20, hue, 40);
        else if (operation == QLatin1String("add"))
            slider->add(hue);
        else if (operation == QLatin1String("subtract"))
            slider->subtract(hue);
        else
            slider->setCenter(hue);
        QCOMPARE(rampOf(*slider), expected);
        QCOMPARE(changed.count(), emitted);
        // The signal argument is false for programmatic changes, while the drag in
        // handleWrapsPastTheEnd sends true.
        if (emitted)
            QCOMPARE(changed.at(0).at(0).toBool(), false);
        // Whatever the operation, the handles must stay in cyclic order and apart from each other.
        QVERIFY(slider->correctOrderOfHandles());
        QVERIFY(noCollisions(*slider));
    }

    void setRampPushesCollidingHandles()
    {
        auto slider = makeSlider(360);
        // r and a start on the same hue, which would collide. r stays put and a is pushed forward
        // by less than 20.
        slider->setRamp(100, 100, 200, 250);
        QVERIFY(slider->correctOrderOfHandles());
        QVERIFY(noCollisions(*slider));
        QCOMPARE(slider->r(), 100);
        QVERIFY(slider->a() > 100 && slider->a() < 120);
    }

    void cyclicOrder_data()
    {
        QTest::addColumn<Ramp>("hues");
        QTest::addColumn<bool>("correct");
        QTest::newRow("default") << Ramp{270, 330, 30, 90} << true;
        QTest::newRow("rotated") << Ramp{90, 100, 200, 300} << true;
        // Any rotation of r, a, m, p around the circle counts as correct. Swapping a and m breaks
        // the cyclic order, and correctOrderOfHandles must report that.
        QTest::newRow("a and m swapped") << Ramp{270, 30, 330, 90} << false;
    }

    void cyclicOrder()
    {
        QFETCH(Ramp, hues);
        QFETCH(bool, correct);
        // A slider too narrow to push anything keeps the order as it was set.
        auto slider = makeSlider(0);
        slider->setRamp(hues[0], hues[1], hues[2], hues[3]);
        QCOMPARE(rampOf(*slider), hues);
        QCOMPARE(slider->correctOrderOfHandles(), correct);
    }

    void handleWrapsPastTheEnd()
    {
        auto slider = makeSlider(360);
        // r at hue 175 sits at value 355, so its picture runs off the right edge.
        slider->setRamp(175, 200, 240, 280);
        QSignalSpy changed(slider.get(), &FourHandleSlider::changed);
        // r's picture lies left of its position 355: 347 to 355.
        drag(slider.get(), 347, 360);
        // At one column per unit the 13-column drag moves r from 175 to 188 and leaves the other
        // handles alone. A single changed signal carrying true marks the whole thing as a user
        // drag.
        QCOMPARE(slider->r(), 188);
        QCOMPARE(rampOf(*slider).mid(1), (Ramp{200, 240, 280}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
    }

    void wrappedPictureCanBeGrabbed()
    {
        auto slider = makeSlider(360);
        // p at value 355 sticks out at the right end; its copy covers columns 0 to 3.
        slider->setRamp(60, 100, 140, 175);
        // Column 2 hits only p's wrapped copy. A 10-column drag from there moves p from 175 to
        // 185.
        drag(slider.get(), 2, 12);
        QCOMPARE(slider->p(), 185);
    }

    void segmentDrags_data()
    {
        // At width 360 the default handles sit at values 90, 150, 210 and 270. A press between r
        // and a moves that feather pair, between a and m the whole ramp, and between m and p that
        // pair; outside the ramp it moves nothing. Each drag adds 10 degrees.
        QTest::addColumn<int>("pressAt");
        QTest::addColumn<Ramp>("expected");
        QTest::newRow("r-a feather") << 120 << Ramp{280, 340, 30, 90};
        QTest::newRow("a-m range moves the ramp") << 180 << Ramp{280, 340, 40, 100};
        QTest::newRow("m-p feather") << 240 << Ramp{270, 330, 40, 100};
        QTest::newRow("outside the ramp") << 300 << Ramp{270, 330, 30, 90};
    }

    void segmentDrags()
    {
        QFETCH(int, pressAt);
        QFETCH(Ramp, expected);
        auto slider = makeSlider(360);
        drag(slider.get(), pressAt, pressAt + 10);
        QCOMPARE(rampOf(*slider), expected);
        // After the release a move does nothing.
        sendMouse(slider.get(), QEvent::MouseMove, pressAt + 40);
        QCOMPARE(rampOf(*slider), expected);
    }

    // Drags of any length, fast ones included, with handles, copies and segments.
    void randomDragsKeepOrderAndDistance()
    {
        // A width of 305 means columns no longer map one-to-one to axis units. The fixed seed
        // makes any failing round reproducible.
        auto slider = makeSlider(305);
        QRandomGenerator random(20261214);
        for (int round = 0; round < 3000; ++round) {
            sendMouse(slider.get(), QEvent::MouseButtonPress, random.bounded(305));
            // Four random moves per press give jumps of any size, including across the wrap, and
            // the order and distance invariants are checked after each move.
            for (int move = 0; move < 4; ++move) {
                sendMouse(slider.get(), QEvent::MouseMove, random.bounded(305));
                QVERIFY2(slider->correctOrderOfHandles(), qPrintable(QStringLiteral("round %1").arg(round)));
                QVERIFY2(noCollisions(*slider), qPrintable(QStringLiteral("round %1").arg(round)));
            }
            // The release position does not matter; the release only ends the drag so the next
            // press starts afresh.
            sendMouse(slider.get(), QEvent::MouseButtonRelease, 0);
        }
    }

    void nothingMovesWithoutWidth()
    {
        auto slider = makeSlider(0);
        // At zero width setRamp keeps the values as given and the drag moves nothing. setCenter
        // still shifts the ramp: the centre of 330..30 is 0, so centring on 90 adds 90 to each
        // handle.
        slider->setRamp(300, 330, 30, 60);
        QCOMPARE(rampOf(*slider), (Ramp{300, 330, 30, 60}));
        drag(slider.get(), 0, 5);
        slider->setCenter(90);
        QCOMPARE(rampOf(*slider), (Ramp{30, 60, 120, 150}));
        QImage image(1, 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Nothing is painted at zero width, so the target pixel stays transparent.
        slider->render(&image);
        QCOMPARE(image.pixel(0, 0), QColor(Qt::transparent).rgba());
    }

    void fourHandlePixels()
    {
        auto slider = makeSlider(360);
        // With the default ramp at values 90, 150, 210 and 270, columns 120 and 240 fall in the
        // two feathers and 180 in the full range. Column 300 lies outside, where nothing is
        // painted.
        const QImage image = render(slider.get());
        const struct
        {
            int column;
            QColor colour;
        } expected[] = {{120, QColor(126, 126, 126)},
                        {180, QColor(161, 161, 161)},
                        {240, QColor(126, 126, 126)},
                        {300, QColor(0, 0, 0, 0)}};
        for (const auto &e : expected) {
            const QColor actual = image.pixelColor(e.column, 5);
            QVERIFY2(near(actual, e.colour),
                     qPrintable(QStringLiteral("column %1: %2").arg(e.column).arg(describe(actual))));
        }
        // The handle pictures are drawn: r ends on its position 90, p starts on 270.
        QVERIFY(image.pixelColor(89, 5).alpha() > 0);
        // p's picture starts at its value 270 and is 9 wide, so column 272 lies inside it.
        QVERIFY(image.pixelColor(272, 5) != QColor(0, 0, 0, 0));
    }

    void colorScalePixels_data()
    {
        // A hue offset of 0.5 puts red in the middle and cyan, hue 180, at both ends, the same
        // layout as the four-handle axis. A one-column scale shows only the start colour.
        QTest::addColumn<int>("width");
        QTest::addColumn<QVector<int>>("columns");
        QTest::addColumn<QVector<QColor>>("colours");
        QTest::newRow("361 columns") << 361 << QVector<int>{0, 180, 360}
                                     << QVector<QColor>{Qt::cyan, Qt::red, Qt::cyan};
        QTest::newRow("one column") << 1 << QVector<int>{0} << QVector<QColor>{Qt::cyan};
    }

    void colorScalePixels()
    {
        QFETCH(int, width);
        QFETCH(QVector<int>, columns);
        QFETCH(QVector<QColor>, colours);
        ColorScale scale;
        scale.setHueOffset(0.5);
        scale.resize(width, 7);
        // Like the four-handle slider, the scale asks only for a height.
        QCOMPARE(scale.sizeHint(), QSize(0, 7));
        const QImage image = render(&scale);
        for (int i = 0; i < columns.size(); ++i) {
            const QColor actual = image.pixelColor(columns[i], 3);
            QVERIFY2(near(actual, colours[i]),
                     qPrintable(QStringLiteral("column %1: %2").arg(columns[i]).arg(describe(actual))));
        }
    }

    void getColor_data()
    {
        // In these rows component 0 varies hue, 1 saturation and 2 lightness; t is clamped to 0..1
        // and NaN reads as the start. Equal hue endpoints make a full turn, so red to red gives
        // cyan at t = 0.5. An achromatic grey counts as hue 0 in that sweep. An unknown component
        // still yields a valid colour, black.
        QTest::addColumn<int>("spec");
        QTest::addColumn<int>("component");
        QTest::addColumn<QColor>("start");
        QTest::addColumn<QColor>("end");
        QTest::addColumn<double>("t");
        QTest::addColumn<QColor>("expected");
        const QColor red = QColor::fromHsl(0, 255, 128);
        const QColor grey(128, 128, 128);
        QTest::newRow("equal colours, start")
            << int(QColor::Hsl) << 0 << red << red << 0.0 << QColor(Qt::red);
        QTest::newRow("equal colours, half way")
            << int(QColor::Hsl) << 0 << red << red << 0.5 << QColor(Qt::cyan);
        QTest::newRow("equal colours, end") << int(QColor::Hsl) << 0 << red << red << 1.0 << QColor(Qt::red);
        QTest::newRow("beyond the end")
            << int(QColor::Hsl) << 0 << red << QColor(Qt::green) << 3.0 << QColor(Qt::green);
        QTest::newRow("before the start")
            << int(QColor::Hsl) << 0 << QColor(Qt::green) << QColor(Qt::blue) << -1.0 << QColor(Qt::green);
        QTest::newRow("hsv saturation") << int(QColor::Hsv) << 1 << QColor::fromHsv(240, 40, 255)
                                        << QColor::fromHsv(240, 255, 255) << 1.0 << QColor(Qt::blue);
        QTest::newRow("hsl lightness") << int(QColor::Hsl) << 2 << QColor::fromHsl(120, 255, 0)
                                       << QColor::fromHsl(120, 255, 255) << 0.5 << QColor(0, 255, 0);
        QTest::newRow("not a number")
            << int(QColor::Hsl) << 0 << QColor(Qt::green) << QColor(Qt::blue) << qQNaN() << QColor(Qt::green);
        QTest::newRow("unknown component") << int(QColor::Hsl) << 7 << red << red << 0.5 << QColor(Qt::black);
        QTest::newRow("achromatic end counts as hue 0")
            << int(QColor::Hsl) << 0 << red << grey << 0.5 << QColor(Qt::cyan);
        QTest::newRow("achromatic start counts as hue 0")
            << int(QColor::Hsl) << 1 << grey << red << 1.0 << QColor(Qt::red);
    }

    void getColor()
    {
        QFETCH(int, spec);
        QFETCH(int, component);
        QFETCH(QColor, start);
        QFETCH(QColor, end);
        QFETCH(double, t);
        QFETCH(QColor, expected);
        ColorSlider slider;
        slider.setColorSpec(QColor::Spec(spec));
        slider.setColorRange(start, end);
        slider.setVariableComponent(ColorSlider::VariableComponent(component));
        const QColor actual = slider.getColor(t);
        // Every row, even the one with an unknown component, must produce a valid colour.
        QVERIFY(actual.isValid());
        QVERIFY2(near(actual, expected, 2), qPrintable(describe(actual)));
    }

    void getColorNeedsHslOrHsv()
    {
        ColorSlider slider;
        // Without a spec set, and with Rgb, getColor returns an invalid colour. interpolate is
        // plain linear: 2 + 0.25 * (4 - 2) = 2.5.
        slider.setColorRange(Qt::red, Qt::blue);
        QVERIFY(!slider.getColor(0.5).isValid());
        slider.setColorSpec(QColor::Rgb);
        QVERIFY(!slider.getColor(0.5).isValid());
        QCOMPARE(slider.interpolate(2.0, 4.0, 0.25), 2.5);
    }

    void colorSliderGroove()
    {
        ColorSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(0, 360);
        slider.setColorSpec(QColor::Hsl);
        const QColor red = QColor::fromHsl(0, 255, 128);
        slider.setColorRange(red, red);
        slider.resize(400, 24);
        const QImage image = render(&slider);
        // Some column of the middle row is cyan and the ends are red.
        bool cyan = false;
        // The loop stops at the first cyan column. A tolerance of 24 is wider than elsewhere
        // because the groove is rendered at the slider's own size.
        for (int x = 0; x < image.width() && !cyan; ++x)
            cyan = near(image.pixelColor(x, 12), Qt::cyan, 24);
        QVERIFY(cyan);
    }

    void colorSliderDegenerateSizes()
    {
        ColorSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setColorSpec(QColor::Hsl);
        slider.setColorRange(Qt::red, Qt::blue);
        slider.setRange(5, 5);
        // Only checks that rendering survives an empty value range and widths from 0 to 40. The
        // target image is at least one column wide because a zero-width QImage is null.
        for (int width = 0; width <= 40; ++width) {
            slider.resize(width, 24);
            QImage image(qMax(width, 1), 24, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            slider.render(&image);
        }
        // Then a value sitting at the maximum of a normal range, with a wide groove.
        slider.setRange(0, 10);
        slider.setValue(10);
        slider.resize(200, 24);
        render(&slider);
    }

    void hueDialog_data()
    {
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("expected");
        // A hue of 360 is reported as 0, while the spin box still shows 360.
        QTest::newRow("360 is 0") << 360 << 0;
        QTest::newRow("200") << 200 << 200;
        QTest::newRow("0") << 0 << 0;
    }

    void hueDialog()
    {
        QFETCH(int, hue);
        QFETCH(int, expected);
        HueDialog dialog(hue);
        QCOMPARE(dialog.hue(), expected);
        auto *spin = dialog.findChild<SpinBoxWrapper *>(QStringLiteral("hueSpinBox"));
        QVERIFY(spin);
        QCOMPARE(spin->value(), hue);
    }

    void hueDialogForm()
    {
        HueDialog dialog(30);
        QCOMPARE(dialog.objectName(), QStringLiteral("HueDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Hue"));
        QCOMPARE(dialog.accessibleName(), QStringLiteral("hueDialog"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        auto *slider = dialog.findChild<ColorSlider *>(QStringLiteral("hueSlider"));
        auto *spin = dialog.findChild<SpinBoxWrapper *>(QStringLiteral("hueSpinBox"));
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cancelButton"));
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("hueLabel"));
        QVERIFY(slider && spin && ok && cancel && label);
        QCOMPARE(label->text(), QStringLiteral("Hue"));
        QCOMPARE(spin->suffix(), QStringLiteral("\u00b0"));
        QCOMPARE(spin->maximum(), 360);
        QCOMPARE(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(slider->maximum(), 360);
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->property("buttonType").toString(), QStringLiteral("secondary"));
        QCOMPARE(cancel->property("buttonType").toString(), QStringLiteral("tertiary"));
        QCOMPARE(cancel->accessibleName(), QStringLiteral("hueDialog/cancelButton"));

        // The slider and the spin box follow each other.
        spin->setFocus();
        spin->selectAll();
        // The typed text replaces the selection, so the spin box holds 75 and the slider follows
        // immediately.
        QTest::keyClicks(spin, QStringLiteral("75"));
        QCOMPARE(slider->value(), 75);
        QCOMPARE(dialog.hue(), 75);
        // A single step on the slider moves it to 76, and the spin box follows in the other
        // direction.
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(spin->value(), 76);

        QSignalSpy accepted(&dialog, &QDialog::accepted);
        // ok and cancel must end in QDialog's accepted and rejected signals respectively.
        ok->click();
        QCOMPARE(accepted.count(), 1);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        cancel->click();
        QCOMPARE(rejected.count(), 1);
    }

    void hueDialogStyleByEdition_data()
    {
        // Each row's product id selects the stylesheet resource that the dialog must carry word
        // for word.
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("file");
        QTest::newRow("brand edition") << QByteArray("Vorelle Photo") << ":/Style/vorelle-dialog-styles.css";
        QTest::newRow("other edition") << QByteArray("Brivex Quenta 5") << ":/Style/dialog-styles.css";
    }

    void hueDialogStyleByEdition()
    {
        QFETCH(QByteArray, product);
        QFETCH(QString, file);
        // The product id is set before the dialog is built, and the stylesheet is read back right
        // after construction.
        Environment::setProductId(product.constData());
        QFile css(file);
        QVERIFY(css.open(QIODevice::ReadOnly));
        HueDialog dialog(0);
        QCOMPARE(dialog.styleSheet(), QString::fromUtf8(css.readAll()));
        // Makes sure an empty resource cannot pass the equality check.
        QVERIFY(!dialog.styleSheet().isEmpty());
    }
};

VOR_TEST_MAIN(TestHue)
#include "tst_hue.moc"
