// Paint cost of the hue-ramp slider of the tool panels at its panel size (305 x 10), with the
// handle pictures from the shared renderer cache against a fresh SVG renderer per handle and
// paint. Both paint the same segments and pictures into the same image; only where the renderers
// come from differs.

#include "editor/tools/fourhandleslider.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>

namespace {

// The slider painted with a new renderer for each handle on each paint.
class FreshRendererSlider : public FourHandleSlider
{
public:
    using FourHandleSlider::FourHandleSlider;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        paintSegments(painter);
        for (int i = 0; i < 4; ++i) {
            QSvgRenderer renderer(outerHandle(i) ? QStringLiteral(":/Style/Images/slider_handle_outer.svg")
                                                 : QStringLiteral(":/Style/Images/slider_handle_inner.svg"));
            const QRectF rect = handleRect(i);
            const QRectF wrapped = getWrappedHandleRect(rect);
            for (const QRectF &target : {rect, wrapped}) {
                if (target.width() <= 0 || target.height() <= 0)
                    continue;
                painter.save();
                if (i == 3) {
                    painter.translate(2 * target.left() + target.width(), 0);
                    painter.scale(-1, 1);
                }
                renderer.render(&painter, target);
                painter.restore();
            }
        }
    }
};

template <class Slider> void paintSlider(benchmark::State &state)
{
    Slider slider;
    slider.resize(305, 10);
    // p sticks out at the right end, so one picture is drawn twice.
    slider.setRamp(300, 330, 160, 175);
    QImage image(slider.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        slider.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FourHandleSliderPaint_CachedRenderers(benchmark::State &state)
{
    paintSlider<FourHandleSlider>(state);
}
BENCHMARK(BM_FourHandleSliderPaint_CachedRenderers)->Unit(benchmark::kMicrosecond);

void BM_FourHandleSliderPaint_FreshRenderers(benchmark::State &state)
{
    paintSlider<FreshRendererSlider>(state);
}
BENCHMARK(BM_FourHandleSliderPaint_FreshRenderers)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
