#include "vortest.h"

#include "lutfixtures.h"
#include "platform/lut3d/lut3d.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <random>

using namespace lutfix;

// Seeded random mutations of valid LUT files of every kind fed to the readers: every run is the
// same, each input must give one of the three results, and a table that loads must apply. Run
// under the address sanitizer this catches reads and writes past the readers' buffers.
class TestLut3dFuzz : public QObject
{
    Q_OBJECT

    static QByteArray mutate(QByteArray data, std::mt19937 &rng)
    {
        static const char *const tokens[] = {
            "LUT_3D_SIZE ", "DOMAIN_MIN ", "DOMAIN_", "3DLUTSIZE ", "Mesh ", "in ",  "out ",
            "values ",      "nan",         "1e39",    "-",          "\n",    "\n\n", "#",
            " 9999999999",  "255",         "0x",      "       ",    "2",     "257"};
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const int pos = data.isEmpty() ? 0 : int(rng() % uint32_t(data.size()));
            switch (rng() % 6) {
            case 0:
                if (!data.isEmpty())
                    data[pos] = char(rng() % 256);
                break;
            case 1:
                data.remove(pos, int(rng() % 64));
                break;
            case 2:
                data.insert(pos, tokens[rng() % (sizeof tokens / sizeof *tokens)]);
                break;
            case 3:
                data.truncate(pos);
                break;
            case 4: { // duplicate a piece
                const int len = int(rng() % 200);
                data.insert(pos, data.mid(int(rng() % uint32_t(data.size() + 1)), len));
                break;
            }
            default:
                if (!data.isEmpty())
                    data[pos] = "0123456789 .-\n"[rng() % 14];
                break;
            }
        }
        return data;
    }

private slots:
    void mutatedFiles()
    {
        QTemporaryDir dir;
        // Refused files are the rule here; their log lines would only bury the result.
        QLoggingCategory::setFilterRules(QStringLiteral("core.lut3d.warning=false"));
        Grid g2 = makeGrid(2, warm), g3 = makeGrid(3, warm), g4 = makeGrid(4, warm);
        QByteArray shaper;
        for (int i = 0; i < 8; ++i)
            shaper += QByteArray::number(i * 4095 / 7) + (i < 7 ? " " : "\n");
        Grid g8 = makeGrid(8, warm);
        const struct
        {
            const char *format;
            QByteArray data;
        } samples[] = {
            {"cube", "TITLE \"x\"\nLUT_3D_SIZE 3\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n\n" + cubeBody(g3)},
            {"itx", "LUT_3D_SIZE 2\n" + cubeBody(g2) + "LUT_3D_SIZE 2\n" + cubeBody(g2)},
            {"dat", "3DLUTSIZE 3\n" + datBody(g3)},
            {"3dl", shaper + intBody(g8, 4095, 4095, false)},
            {"3dl", "Mesh 1 12\n\n" + intBody(g3, 4095, 4095, false)},
            {"mga", "in 64\nout 4096\nvalues blue green red\n" + intBody(g4, 4095, 4095, true, true)},
            {"m3d", "in 8\nout 256\nvalues red green blue\n" + intBody(g2, 255, 255, true)},
        };
        std::mt19937 rng(20240611);
        const QString path = dir.filePath(QStringLiteral("fuzz.lut"));
        const QByteArray pathUtf8 = path.toUtf8();
        alignas(8) uint8_t pixels[2 * 3 * 4] = {0,   10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110,
                                                120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 255};
        int loaded = 0, iterations = 0;
        // A fixed number of inputs from a fixed seed: the same run on every machine, however busy.
        for (; iterations < 300; ++iterations) {
            const auto &sample = samples[rng() % (sizeof samples / sizeof *samples)];
            QVERIFY(writeFile(path, mutate(sample.data, rng)));
            AVFilterContext *c = createLutContext(nullptr);
            QVERIFY(lut3d_set_path(c, pathUtf8.constData()));
            const int result = lut3d_init(c, sample.format);
            QVERIFY2(result == 0 || result == kLut3dErrorFormat || result == kLut3dErrorInvalidData,
                     QByteArray::number(result).constData());
            if (result == 0) {
                ++loaded;
                QCOMPARE(c->priv->lutsize, 16);
                apply_lut_bvx(c, pixels, 12, 2, 2, false, false, false, 2, 150);
                apply_lut_bvx(c, pixels, 12, 1, 2, true, false, true, 1, 30);
            }
            deleteLutContext(c);
        }
        qInfo("%d inputs, %d loaded", iterations, loaded);
        // Some mutations keep a file loadable, so the lookup on loaded tables ran too.
        QVERIFY(loaded > 0);
    }
};

VOR_TEST_GUILESS_MAIN(TestLut3dFuzz)
#include "tst_lut3dfuzz.moc"
