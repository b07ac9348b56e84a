/*
 * Saves and reopens the small session to check the state that is stored beside the data. One test
 * gives the image manager chosen values, saves, changes them and expects the saved JSON back. The
 * other cuts two attributes out of a saved file and expects default settings, with log entries
 * that say so. Both build the session anew but share one ImageManager, which initTestCase ties to
 * an ImagingSessionState before either runs.
 */
#include "h5/h5file.h"
#include "imaging/imagemanager.h"
#include "imaging/imagingsessionstate.h"
#include "log/log.h"
#include "log/logentry.h"
#include "reopenkit.h"
#include "smallreal.h"
#include "testregistry.h"

#include <QtTest>

// What the program keeps with a session beside the data: the imaging state comes back as it was
// saved; a file of an earlier build, without the modules' and the program's state, opens with the
// defaults and says so in the log.
class TestSessionState : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ImageManager m_images;

    // The state is compared as text. QJsonObject keeps its keys sorted, so equal states give equal
    // strings whatever order they were written in.
    static QString imagingJson(ImageManager &images)
    {
        QJsonObject json;
        images.write(json);
        return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    }

    static bool logged(const QString &text)
    {
        for (const auto &entry : MiLog().entries())
            if (entry->message().contains(text))
                return true;
        return false;
    }

    // Removes the attributes from a saved file and its checksum mark, as an earlier build wrote it.
    static void strip(const QString &path, const QStringList &attributes)
    {
        {
            // The block destroys both HDF5 objects before the same path is opened as a plain file
            // below.
            h5::File file(path, h5::File::ReadWrite);
            h5::Group root = file.root();
            for (const QString &name : attributes)
                root.removeAttribute(name);
            file.close();
        }
        // ReadWrite keeps everything after the 512 bytes that are zeroed; WriteOnly alone would
        // empty the file.
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadWrite));
        QVERIFY(raw.write(QByteArray(512, '\0')) == 512);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!smallreal::available())
            QSKIP("the real exports are not beside this checkout");
        new ImagingSessionState(&m_images);
    }

    void imagingStateComesBack()
    {
        const QString problem = smallreal::build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_images.setThumbnailFraction(0.35f);
        m_images.setColorGradient(QCPColorGradient::gpHot);
        m_images.setScaleType(MireloImaging::ScaleType::Logarithmic);
        const QString saved = imagingJson(m_images);
        const QString file = m_dir.filePath(QStringLiteral("maps.mi4"));
        QVERIFY(reopen::save(file));

        // All three values now differ from the saved ones, so a reopening that restored nothing
        // would leave 0.8 where 0.35 is expected.
        m_images.setThumbnailFraction(0.8f);
        m_images.setColorGradient(QCPColorGradient::gpGrayscale);
        m_images.setScaleType(MireloImaging::ScaleType::Linear);
        QVERIFY(imagingJson(m_images) != saved);
        QSignalSpy restored(&m_images, &ImageManager::restored);
        QVERIFY(reopen::reopen(file));
        QCOMPARE(restored.count(), 1);
        QCOMPARE(imagingJson(m_images), saved);
        QCOMPARE(m_images.templateImage().scaleType(), MireloImaging::ScaleType::Logarithmic);
    }

    void earlierBuildFileOpensWithDefaults()
    {
        const QString problem = smallreal::build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        DataProcessor *holder = DataProcessor::instance();
        QAQCSecondaryCheck fresh;
        const QVariantMap defaults = fresh.settings();
        // Moved away from the defaults before saving. If reopening merely left the module alone,
        // 21.5 would still be there and the comparison with the defaults would fail.
        holder->secondaryCheck()->setSetting(QStringLiteral("Default Accuracy Alarm Value"), 21.5);
        holder->secondaryCheck()->setEnabled(true);
        QVERIFY(holder->secondaryCheck()->settings() != defaults);
        const QString file = m_dir.filePath(QStringLiteral("earlier.mi4"));
        QVERIFY(reopen::save(file));
        strip(file, {QStringLiteral("QAQC State"), QStringLiteral("App States")});
        // A failed QVERIFY inside strip returns only from strip, so the failure has to be asked
        // for here to stop the test.
        QVERIFY(!QTest::currentTestFailed());

        QVERIFY(reopen::reopen(file));
        QCOMPARE(holder->secondaryCheck()->settings(), defaults);
        QCOMPARE(holder->secondaryCheck()->isEnabled(), fresh.isEnabled());
        // What an earlier build did keep, the schemes' settings, comes back.
        QCOMPARE(holder->traceElements()->setting(QStringLiteral("DefaultRefMat")).toString(),
                 QStringLiteral("G_NIST610"));
        QVERIFY(logged(QStringLiteral("The session holds no settings for the QA/QC module ") +
                       holder->secondaryCheck()->name()));
        QVERIFY(logged(QStringLiteral("The session holds no imaging state")));
        const QString problemAfter = smallreal::check();
        QVERIFY2(problemAfter.isEmpty(), qPrintable(problemAfter));
    }
};

MIRELO_TEST(TestSessionState)
#include "tst_sessionstate.moc"
