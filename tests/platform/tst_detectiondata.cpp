/*
 * Tests the face-mesh part of DetectionData. Landmarks are copied per face and handed out as
 * shared pointers that outlive a replacement, and copyFrom duplicates them. Dumps are written and
 * read back, with their size checked before any of their data is used. A dump, as dump() builds
 * it, is a native int32 face count followed by that many faces of kFloatsPerFace floats. The
 * checked sizes, 5736 bytes per face and 1434 floats for one face, tie that constant to 1434.
 * Files go under vortest::homeDir().
 */
#include "vortest.h"

#include "platform/facemesh/detectiondata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

namespace {

// Element i holds i x 0.25, so float k of face f holds (f x kFloatsPerFace + k) x 0.25.
std::vector<float> landmarks(int faces)
{
    std::vector<float> v(std::size_t(faces) * DetectionData::kFloatsPerFace);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(i) * 0.25f;
    return v;
}

QByteArray dump(int32_t count, int floats)
{
    QByteArray bytes(reinterpret_cast<const char *>(&count), sizeof count);
    // A negative float count gives no floats, and every float is 1.5.
    const std::vector<float> v(std::size_t(std::max(0, floats)), 1.5f);
    bytes.append(reinterpret_cast<const char *>(v.data()), int(v.size() * sizeof(float)));
    return bytes;
}

QString path(const char *name)
{
    return QDir(vortest::homeDir()).filePath(QString::fromLatin1(name));
}

} // namespace

class TestDetectionData : public QObject
{
    Q_OBJECT
private slots:
    void storesACopyPerFace()
    {
        DetectionData d;
        QVERIFY(!d.hasFacemesh());
        std::vector<float> v = landmarks(2);
        d.setDetectionFacemesh(2, v.data());
        // Overwriting the source afterwards shows that the stored landmarks are a copy.
        v.assign(v.size(), -1.0f);
        QVERIFY(d.hasFacemesh());
        QCOMPARE(d.faceMeshFaceCount(), 2);
        const std::shared_ptr<const float> second = d.facemeshLandmarks(1);
        QVERIFY(second);
        QCOMPARE(second.get()[0], float(DetectionData::kFloatsPerFace) * 0.25f);
        // With two faces, indexes 2 and -1 are out of range and give null.
        QVERIFY(!d.facemeshLandmarks(2));
        QVERIFY(!d.facemeshLandmarks(-1));
        // Setting zero faces still counts as having a face mesh, unlike the never-set state.
        d.setDetectionFacemesh(0, nullptr);
        QVERIFY(d.hasFacemesh());
        QCOMPARE(d.faceMeshFaceCount(), 0);
        QVERIFY(!d.facemeshLandmarks(0));
    }

    void readerKeepsLandmarksAcrossReplacement()
    {
        DetectionData d;
        std::vector<float> v = landmarks(3);
        d.setDetectionFacemesh(3, v.data());
        const std::shared_ptr<const float> held = d.facemeshLandmarks(2);
        d.setDetectionFacemesh(1, v.data());
        // After replacement with one face, index 2 is gone, but the held pointer still reads face
        // 2's last float, (3 x kFloatsPerFace - 1) x 0.25.
        QVERIFY(!d.facemeshLandmarks(2));
        QCOMPARE(held.get()[DetectionData::kFloatsPerFace - 1],
                 float(3 * DetectionData::kFloatsPerFace - 1) * 0.25f);
    }

    void copyFrom()
    {
        DetectionData a, b;
        std::vector<float> v = landmarks(2);
        a.setDetectionFacemesh(2, v.data());
        b.copyFrom(a);
        QCOMPARE(b.faceMeshFaceCount(), 2);
        QVERIFY(b.hasFacemesh());
        QCOMPARE(b.facemeshLandmarks(1).get()[5], a.facemeshLandmarks(1).get()[5]);
    }

    void roundTrip()
    {
        DetectionData a, b;
        std::vector<float> v = landmarks(2);
        a.setDetectionFacemesh(2, v.data());
        QVERIFY(a.toDumpFacemesh(path("two.dump").toStdString()));
        // The size is 4 count bytes plus 5736 bytes per face.
        QCOMPARE(QFileInfo(path("two.dump")).size(), qint64(4 + 2 * 5736));
        QVERIFY(b.fromDumpFacemesh(path("two.dump").toStdString()));
        QCOMPARE(b.faceMeshFaceCount(), 2);
        QVERIFY(std::memcmp(b.facemeshLandmarks(0).get(), v.data(), v.size() * sizeof(float)) == 0);
    }

    // A link at the dump's name is replaced by the dump; the file it points to is not written.
    void dumpReplacesLink()
    {
        DetectionData a;
        std::vector<float> v = landmarks(1);
        a.setDetectionFacemesh(1, v.data());
        const QString victim = path("victim.txt");
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("victim");
        f.close();
        QVERIFY(QFile::link(victim, path("linked.dump")));
        QVERIFY(a.toDumpFacemesh(path("linked.dump").toStdString()));
        // The linked file keeps its text, and the name now holds a regular one-face dump.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("victim"));
        QVERIFY(!QFileInfo(path("linked.dump")).isSymLink());
        QCOMPARE(QFileInfo(path("linked.dump")).size(), qint64(4 + 5736));
    }

    void noFacesWritesNoFile()
    {
        DetectionData d;
        d.setDetectionFacemesh(0, nullptr);
        // With no faces, writing fails and leaves no file behind.
        QVERIFY(!d.toDumpFacemesh(path("none.dump").toStdString()));
        QVERIFY(!QFile::exists(path("none.dump")));
    }

    void dumpFilesAreCheckedBeforeUse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("faces");
        QTest::newRow("one face") << dump(1, 1434) << true << 1;
        QTest::newRow("zero faces") << dump(0, 0) << true << 0;
        // Rejected rows expect 7 faces, because the seven set before reading must survive a
        // refused file. The huge count names far more faces than its 1434 floats can hold. The
        // 1433 and 1435 rows miss one face by a single float, and two bytes cannot hold the count.
        QTest::newRow("negative count") << dump(-1, 1434) << false << 7;
        QTest::newRow("huge count, short file") << dump(0x7fffffff, 1434) << false << 7;
        QTest::newRow("one float short") << dump(1, 1433) << false << 7;
        QTest::newRow("one float extra") << dump(1, 1435) << false << 7;
        QTest::newRow("no count") << QByteArray("ab") << false << 7;
    }
    void dumpFilesAreCheckedBeforeUse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QFETCH(int, faces);
        QFile f(path("in.dump"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        DetectionData d;
        std::vector<float> v = landmarks(7);
        d.setDetectionFacemesh(7, v.data());
        QCOMPARE(d.fromDumpFacemesh(path("in.dump").toStdString()), accepted);
        QCOMPARE(d.faceMeshFaceCount(), faces);
    }

    void missingFileChangesNothing()
    {
        DetectionData d;
        // A missing file returns false and leaves nothing set.
        QVERIFY(!d.fromDumpFacemesh(path("absent.dump").toStdString()));
        QVERIFY(!d.hasFacemesh());
    }
};

VOR_TEST_GUILESS_MAIN(TestDetectionData)
#include "tst_detectiondata.moc"
