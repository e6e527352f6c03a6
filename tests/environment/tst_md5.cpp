/*
 * Checks the MD5 class and the md5 function against fixed hex digests and against
 * QCryptographicHash. The coverage includes three ways of producing the hex form, lengths fed
 * whole or in pieces, a raw digest that starts with a zero byte, and the order of init, update and
 * finalize. It also covers copying part-way through a message and bytes above 0x7f. Qt's MD5
 * serves as the reference wherever no fixed digest is given.
 */
#include "vortest.h"

#include "environment/md5.h"

#include <QCryptographicHash>

#include <sstream>

// MD5 digests against the RFC 1321 test suite and against Qt's own implementation.
class TestMd5 : public QObject
{
    Q_OBJECT

private slots:
    void rfcSuite_data()
    {
        // Each row pairs a message with its expected lowercase hex digest. The empty message is
        // included.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest")
            << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                                  << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
        QTest::newRow("alphanumeric")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
            << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
        QTest::newRow("digits")
            << QByteArray("12345678901234567890123456789012345678901234567890123456789012345678901234567890")
            << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }

    void rfcSuite()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, digest);
        // The string is built with an explicit length, so it holds exactly the message bytes.
        const std::string text(message.constData(), size_t(message.size()));
        QCOMPARE(QByteArray::fromStdString(md5(text)), digest);
        // The same digest must come out three ways: md5(), hexdigest() of an MD5 constructed from
        // the text, and operator<< on an MD5, which writes the hex form.
        QCOMPARE(QByteArray::fromStdString(MD5(text).hexdigest()), digest);
        std::ostringstream out;
        out << MD5(text);
        QCOMPARE(QByteArray::fromStdString(out.str()), digest);
    }

    // Lengths around the 64-byte block and the 56-byte padding boundary, fed whole and in pieces.
    void againstQtAroundBlockBoundaries()
    {
        QByteArray data;
        // (i * 131 + 7) & 0xff gives varied byte values, including ones above 0x7f. For example, i
        // = 1 gives 138.
        for (int i = 0; i < 300; ++i)
            data.append(char((i * 131 + 7) & 0xff));
        for (int length :
             {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 191, 192, 193, 255, 256, 300}) {
            const QByteArray message = data.left(length);
            const QByteArray expected = QCryptographicHash::hash(message, QCryptographicHash::Md5);
            MD5 whole;
            whole.update(message.constData(), unsigned(message.size()));
            whole.finalize();
            // string() is compared with Qt's raw 16 bytes, and hexdigest() with their hex form.
            QCOMPARE(QByteArray::fromStdString(whole.string()), expected);
            QCOMPARE(QByteArray::fromStdString(whole.hexdigest()), expected.toHex());

            // Updates end before, on and after 64-byte edges. qMin shortens the last piece, so
            // length 65 in pieces of 64 is fed as 64 bytes, then 1.
            for (int piece : {1, 3, 63, 64, 65}) {
                MD5 pieces;
                for (int offset = 0; offset < message.size(); offset += piece)
                    pieces.update(reinterpret_cast<const unsigned char *>(message.constData()) + offset,
                                  unsigned(qMin(piece, message.size() - offset)));
                pieces.finalize();
                QVERIFY2(QByteArray::fromStdString(pieces.string()) == expected,
                         qPrintable(QStringLiteral("length %1, pieces of %2").arg(length).arg(piece)));
            }
        }
    }

    void rawDigestIsSixteenBytes()
    {
        // A digest that begins with a zero byte is still returned whole.
        QByteArray zeroAtStart;
        // Tries the decimal strings 0, 1, 2 and so on, up to 100000, until Qt's MD5 of one starts
        // with a zero byte. The check after the loop fails if none is found.
        for (int i = 0; i < 100000 && zeroAtStart.isEmpty(); ++i) {
            const QByteArray candidate = QByteArray::number(i);
            if (QCryptographicHash::hash(candidate, QCryptographicHash::Md5).at(0) == '\0')
                zeroAtStart = candidate;
        }
        QVERIFY(!zeroAtStart.isEmpty());
        // The string constructor digests the text at once, so string() is ready without calling
        // update or finalize.
        const MD5 digest(zeroAtStart.toStdString());
        const std::string raw = digest.string();
        // A zero first byte must not shorten or end the result the way it would end a C string.
        QCOMPARE(raw.size(), size_t(16));
        QCOMPARE(QByteArray(raw.data(), 16), QCryptographicHash::hash(zeroAtStart, QCryptographicHash::Md5));
    }

    void lifecycle()
    {
        MD5 digest;
        // Before finalize, both hexdigest and string return empty strings.
        QCOMPARE(digest.hexdigest(), std::string());
        QCOMPARE(digest.string(), std::string());
        digest.update("abc", 3);
        digest.finalize();
        const std::string first = digest.hexdigest();
        QCOMPARE(first, std::string("900150983cd24fb0d6963f7d28e17f72"));
        // A second finalize leaves the finished digest unchanged.
        digest.finalize();
        QCOMPARE(digest.hexdigest(), first);
        // After init the object digests a new message.
        digest.init();
        // init discards the finished digest, so hexdigest is empty again until the next finalize.
        QCOMPARE(digest.hexdigest(), std::string());
        digest.update("a", 1);
        // finalize returns the object itself, so hexdigest can be chained onto it.
        QCOMPARE(digest.finalize().hexdigest(), std::string("0cc175b9c0f1b6a831c399e269772661"));
        // A copy carries on independently.
        MD5 part;
        part.update("message ", 8);
        // The copy takes over the partial state. Finishing the copy leaves the original holding
        // only the first 8 bytes, whose digest must equal md5 of that prefix.
        MD5 copy = part;
        copy.update("digest", 6);
        QCOMPARE(copy.finalize().hexdigest(), std::string("f96b697d7cb7938d525a2f31aaf161d0"));
        QCOMPARE(part.finalize().hexdigest(), md5("message "));
    }

    void bytesAboveSeven()
    {
        // The explicit length of 5 keeps the embedded zero byte. The other bytes are at or above
        // 0x80, or 0x7f.
        const std::string text("\xff\x80\x00\x7f\xfe", 5);
        QCOMPARE(QByteArray::fromStdString(md5(text)),
                 QCryptographicHash::hash(QByteArray(text.data(), 5), QCryptographicHash::Md5).toHex());
    }
};

VOR_TEST_GUILESS_MAIN(TestMd5)
#include "tst_md5.moc"
