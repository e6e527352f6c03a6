/*
 * Renders each tool-panel control offscreen under two product ids and saves every picture, plus a
 * combined sheet, as PNG files in a folder per edition. shots() builds each widget in its own
 * scope. grab() lays the widget out, shows it briefly and paints it onto a white image. The
 * resulting Shot list then feeds the pixel check, the file saving and sheet().
 * Environment::setProductId is always called before shots(), so that every widget is built under
 * the chosen id; editionsDiffer depends on that order to get two separate sets of images.
 */
#include "vortest.h"

#include "editor/tools/colorscale.h"
#include "editor/tools/colorslider.h"
#include "editor/tools/fourhandleslider.h"
#include "editor/tools/generictoolwidget.h"
#include "editor/tools/huedialog.h"
#include "editor/tools/modifierbutton.h"
#include "editor/tools/sliderwrapper.h"
#include "editor/tools/spinboxwrapper.h"
#include "editor/tools/toolheaderwidget.h"
#include "environment/environment.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#ifndef VOR_GALLERY_DIR
// Used when the build does not define the output folder; as a relative path it resolves against
// the working directory of the test run.
#define VOR_GALLERY_DIR "gallery"
#endif

// Renders every control of the tool panels offscreen in both editions and keeps the pictures in
// the build folder (VOR_GALLERY_DIR) for a look by eye; checks that each picture shows something.
class TestGallery : public QObject
{
    Q_OBJECT

    struct Shot
    {
        QString name;
        QImage image;
    };

    // Polishing and activating the layout come before adjustSize, so the size is taken from the
    // styled, laid-out size hint rather than a default size.
    static QImage grab(QWidget *widget)
    {
        widget->ensurePolished();
        if (widget->layout())
            widget->layout()->activate();
        widget->adjustSize();
        // Parentless widgets are shown so that style sheets, layouts and timers take effect.
        widget->show();
        QCoreApplication::processEvents();
        // The image is filled white first because a new ARGB32 image is uninitialised, and
        // render() only paints the widget's own area.
        QImage image(widget->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        widget->render(&image);
        widget->hide();
        return image;
    }

    // Samples every second pixel in both directions, so a 201x20 image checks 101x10 = 1010
    // pixels. A widget that painted nothing yields 1, because only the white fill is left.
    static int distinctColours(const QImage &image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        return colours.size();
    }

    // A selective-colour-like panel: header, a check box group, a slider group and the hue
    // controls, switched on or off.
    static std::unique_ptr<GenericToolWidget> makePanel(bool on)
    {
        // The unique_ptr owns only the panel; the header, body, layouts and controls are Qt
        // children and are deleted with it.
        auto panel = std::make_unique<GenericToolWidget>();
        panel->setObjectName(QStringLiteral("galleryPanel"));
        auto *layout = new QVBoxLayout(panel.get());
        auto *header = new ToolHeaderWidget(panel.get());
        header->setTitle(QStringLiteral("Selective Colour"));
        header->setResetParamsButtonVisible(true);
        header->setHelpButtonVisible(true);
        layout->addWidget(header);

        auto *body = new QWidget(panel.get());
        auto *form = new QFormLayout(body);
        auto *check = new QCheckBox(QStringLiteral("Preserve luminance"), body);
        form->addRow(check);
        auto *slider = new SliderWrapper(body);
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(-100, 100);
        slider->setValue(35);
        auto *spin = new SpinBoxWrapper(body);
        spin->setRange(-100, 100);
        spin->setValue(35);
        auto *row = new QHBoxLayout;
        row->addWidget(slider);
        row->addWidget(spin);
        form->addRow(QStringLiteral("Saturation"), row);
        auto *button = new ModifierButton(body);
        button->setTextFormat(QStringLiteral("%1\u00b0"));
        button->setValue(20);
        form->addRow(QStringLiteral("Range"), button);
        auto *scale = new ColorScale(body);
        scale->setHueOffset(0.5);
        scale->setMinimumWidth(305);
        auto *ramp = new FourHandleSlider(body);
        ramp->setMinimumWidth(305);
        form->addRow(scale);
        form->addRow(ramp);
        layout->addWidget(body);

        // The header's enabler button and the check box group are registered before
        // setToolEnabled(on), so the on or off state is set once everything is wired.
        panel->setGroupEnabler(header->getEnablerButton());
        panel->addEnablerGroup({check});
        panel->setToolEnabled(on);
        return panel;
    }

    static QList<Shot> shots()
    {
        // Each widget lives in its own block and is destroyed as soon as it has been grabbed; only
        // the images are kept.
        QList<Shot> result;
        {
            SliderWrapper slider;
            slider.setOrientation(Qt::Horizontal);
            slider.setRange(0, 100);
            slider.setValue(49);
            slider.setFixedWidth(201);
            result.append({QStringLiteral("slider"), grab(&slider)});
        }
        {
            SpinBoxWrapper spin;
            spin.setRange(0, 360);
            spin.setSuffix(QStringLiteral("\u00b0"));
            spin.setValue(120);
            result.append({QStringLiteral("spinbox"), grab(&spin)});
        }
        {
            ModifierButton button;
            button.setTextFormat(QStringLiteral("%1 px"));
            button.setValue(12);
            result.append({QStringLiteral("modifierbutton"), grab(&button)});
        }
        {
            ToolHeaderWidget header;
            header.setTitle(QStringLiteral("Tool header"));
            header.setFixedWidth(320);
            result.append({QStringLiteral("toolheader"), grab(&header)});
        }
        // Builds the panel twice, once switched off and once switched on, giving the "panel-off"
        // and "panel-on" shots.
        for (bool on : {false, true}) {
            auto panel = makePanel(on);
            result.append({on ? QStringLiteral("panel-on") : QStringLiteral("panel-off"), grab(panel.get())});
        }
        {
            ColorScale scale;
            scale.setHueOffset(0.5);
            scale.setFixedSize(361, 7);
            result.append({QStringLiteral("colorscale"), grab(&scale)});
        }
        {
            ColorSlider slider;
            slider.setOrientation(Qt::Horizontal);
            slider.setRange(0, 360);
            slider.setColorSpec(QColor::Hsl);
            const QColor red = QColor::fromHsl(0, 255, 128);
            // Both ends of the colour range get the same fully saturated HSL red (hue 0,
            // saturation 255, lightness 128).
            slider.setColorRange(red, red);
            slider.setValue(120);
            slider.setFixedWidth(300);
            result.append({QStringLiteral("colorslider"), grab(&slider)});
        }
        {
            FourHandleSlider ramp;
            ramp.setFixedSize(305, 10);
            ramp.setRamp(330, 350, 20, 40);
            result.append({QStringLiteral("fourhandleslider"), grab(&ramp)});
        }
        {
            HueDialog dialog(200);
            result.append({QStringLiteral("huedialog"), grab(&dialog)});
        }
        return result;
    }

    // Stacks the shots vertically, giving each a 24 px row for the label and a gap. With heights
    // 20 and 30, the canvas is 20+24+30+24+8 = 106 px tall. The first label baseline is at y 18
    // and its image at 24; the second row starts at y 48, with its label at 62 and its image at
    // 68.
    static QImage sheet(const QList<Shot> &shots)
    {
        int width = 0;
        int height = 0;
        for (const Shot &shot : shots) {
            width = qMax(width, shot.image.width());
            height += shot.image.height() + 24;
        }
        // Adds an 8 px margin on each side of the widest shot and 4 px above and below the stack.
        QImage image(width + 16, height + 8, QImage::Format_ARGB32);
        image.fill(QColor(232, 232, 236));
        QPainter painter(&image);
        int y = 4;
        for (const Shot &shot : shots) {
            painter.drawText(QPoint(8, y + 14), shot.name);
            painter.drawImage(QPoint(8, y + 20), shot.image);
            y += shot.image.height() + 24;
        }
        return image;
    }

private slots:
    // Qt Test runs this before each test function and before each data row, so a product id set by
    // an earlier test does not leak into the next.
    void init() { vortest::resetEnvironment(); }

    // Each row pairs a product id with the name of the subfolder its pictures go to.
    void gallery_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("edition");
        QTest::newRow("brand edition") << QByteArray("Vorelle Photo 2") << "vorelle";
        QTest::newRow("other edition") << QByteArray("Brivex Quenta 5") << "standard";
    }

    void gallery()
    {
        QFETCH(QByteArray, product);
        QFETCH(QString, edition);
        Environment::setProductId(product.constData());
        // Gives a path such as VOR_GALLERY_DIR plus "/standard"; mkpath also succeeds when the
        // folder already exists.
        const QDir dir(QStringLiteral(VOR_GALLERY_DIR "/") + edition);
        QVERIFY(QDir().mkpath(dir.path()));

        const QList<Shot> all = shots();
        for (const Shot &shot : all) {
            QVERIFY2(!shot.image.isNull() && shot.image.width() > 0, qPrintable(shot.name));
            // More than two colours are required, so an image holding only the white fill plus one
            // flat colour fails and reports the shot's name.
            QVERIFY2(distinctColours(shot.image) > 2, qPrintable(shot.name));
            QVERIFY(shot.image.save(dir.filePath(shot.name + QStringLiteral(".png"))));
        }
        QVERIFY(sheet(all).save(dir.filePath(QStringLiteral("all.png"))));
    }

    // The two editions differ where they should: the dialog's style sheet and the panel header.
    void editionsDiffer()
    {
        QHash<QString, QImage> standard, vorelle;
        // Both sets are built within the one test, with the id switched between the two shots()
        // calls.
        Environment::setProductId("Brivex Quenta 5");
        for (const Shot &shot : shots())
            standard.insert(shot.name, shot.image);
        Environment::setProductId("Vorelle Photo 2");
        for (const Shot &shot : shots())
            vorelle.insert(shot.name, shot.image);
        // QImage equality compares pixels. The dialog and the switched-off panel must render
        // differently under the two ids.
        QVERIFY(standard.value(QStringLiteral("huedialog")) != vorelle.value(QStringLiteral("huedialog")));
        QVERIFY(standard.value(QStringLiteral("panel-off")) != vorelle.value(QStringLiteral("panel-off")));
        // The four-handle slider must be pixel-identical under both ids, which shows that a
        // differing picture comes from the edition and not from rendering noise.
        QCOMPARE(standard.value(QStringLiteral("fourhandleslider")),
                 vorelle.value(QStringLiteral("fourhandleslider")));
    }
};

VOR_TEST_MAIN(TestGallery)
#include "tst_gallery.moc"
