// Drag latency of the selective colour panel: a mouse move over its hue slider, the queued
// changed(true), a host slot that collects the panel's state (fillParams) and hands it to the image
// document as a mergeable edit, up to the document's requestStateChange. The anchor is the host
// slot's own work on the same stack, called directly. Each iteration is one drag step; p50 and p95
// of the panel path are reported as counters (microseconds), with the undo steps that a drag of
// two seconds leaves.

#include "editor/document/bvximage.h"
#include "editor/tools/colorslider.h"
#include "editor/tools/selectivecolorwidget.h"
#include "presets/preset.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The host side: one image, the panel's changes applied to it as mergeable edits.
struct Host
{
    Host() : image(QStringLiteral("/bench/a.jpg"))
    {
        QBVXParams on(*image.preset()->paramsStack());
        on.layers[0].bGroupSelectiveColor = true;
        on.layers[0].bSelectiveColor = true;
        panel.readParams(&on);
        panel.resize(305, 663);
        panel.show();
        QObject::connect(&panel, &SelectiveColorWidget::changed, &panel, [this](bool) { apply(); });
        QObject::connect(&image, &BvxImage::requestStateChange, &panel, [this] { ++stateChanges; });
        slider = panel.findChild<ColorSlider *>(QStringLiteral("hueSlider"));
        QCoreApplication::processEvents();
    }

    void apply()
    {
        QBVXParams stack(*image.preset()->paramsStack());
        panel.fillParams(&stack);
        image.setCorrectionParamsGF(stack, QStringLiteral("selectiveColor"), PushMergeable);
    }

    SelectiveColorWidget panel;
    BvxImage image;
    ColorSlider *slider = nullptr;
    int stateChanges = 0;
};

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
}

void BM_SelectiveColorDragStep(benchmark::State &state)
{
    Host host;
    const int y = host.slider->height() / 2;
    // The press and the whole drag after it are one undo step.
    const int undoBefore = host.image.undoStack()->count();
    sendMouse(host.slider, QEvent::MouseButtonPress, QPoint(10, y), Qt::LeftButton);
    QCoreApplication::processEvents();
    std::vector<double> latencies;
    QElapsedTimer drag;
    drag.start();
    int x = 10, step = 3;
    for (auto _ : state) {
        x += step;
        if (x > host.slider->width() - 10 || x < 10)
            step = -step, x += 2 * step;
        const int before = host.stateChanges;
        QElapsedTimer t;
        t.start();
        sendMouse(host.slider, QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
        while (host.stateChanges == before && t.elapsed() < 2000)
            QCoreApplication::processEvents();
        latencies.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    sendMouse(host.slider, QEvent::MouseButtonRelease, QPoint(x, y), Qt::NoButton);
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p95_us"] = percentile(latencies, 0.95);
    state.counters["drag_ms"] = double(drag.elapsed());
    state.counters["undo_steps"] = double(host.image.undoStack()->count() - undoBefore);
}
// The last run drags for at least two seconds.
BENCHMARK(BM_SelectiveColorDragStep)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_SelectiveColorHostApplyOnly(benchmark::State &state)
{
    Host host;
    for (auto _ : state)
        host.apply();
}
BENCHMARK(BM_SelectiveColorHostApplyOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Settings and preset folders of the run stay in a temporary home.
    QTemporaryDir home;
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.path() + QStringLiteral("/.config")), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.path() + QStringLiteral("/.local/share")), 1);
    setenv("XDG_CACHE_HOME", qPrintable(home.path() + QStringLiteral("/.cache")), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
