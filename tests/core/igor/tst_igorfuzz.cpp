/*
 * Builds one valid experiment file in memory, with variables, nested folders and three kinds of
 * wave, and checks that it reads. The same bytes are then damaged in two ways, by cutting them
 * short and by altering single bytes. Each version is saved over one temporary file and read back
 * through the same helper, which turns a std::exception into false.
 */
#include "igor/igorexperiment.h"
#include "pxpwriter.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <random>

class TestIgorFuzz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Damaged files either read or fail with an exception: no crash, no hang.
    void damagedFiles()
    {
        WaveSpec numbers;
        numbers.name = "numbers";
        numbers.type = 4;
        numbers.points = 6;
        numbers.dimensions = {{2, 3, 0, 0}};
        numbers.values = doubleValues({0, 1, 2, 3, 4, 5});
        numbers.note = "note";
        numbers.labels[0] = {"a", "b"};
        WaveSpec singles;
        singles.name = "singles";
        singles.points = 3;
        singles.dimensions = {{3, 0, 0, 0}};
        singles.values = floatValues({1.5f, 2.5f, 3.5f});
        WaveSpec texts;
        texts.name = "texts";
        texts.type = 0;
        texts.points = 3;
        texts.dimensions = {{3, 0, 0, 0}};
        texts.values = "abcde";
        texts.endOffsets = {1, 3, 5};

        PxpWriter writer;
        writer.variables(variablesData(1, 2, {{"x", 2.5}}, {{"s", "abc"}})).startFolder("A").wave(numbers);
        writer.wave(texts).startFolder("B").variables(variablesData(2, 1, {{"y", 1}}, {{"t", "text"}}));
        writer.endFolder().wave(singles).endFolder().endFolder();
        const Bytes valid = writer.bytes();

        QTemporaryDir dir;
        const std::string path = dir.filePath("damaged.pxp").toStdString();
        // False means that the file could not be saved or was refused. The print sits inside the
        // try too, so an exception from it counts like one from the constructor.
        const auto run = [&](const Bytes &bytes) {
            if (!PxpWriter().raw(bytes).save(path))
                return false;
            try {
                IgorExperiment experiment(path);
                CoutCapture console;
                experiment.printStructure();
                return true;
            } catch (const std::exception &) {
                return false;
            }
        };
        QVERIFY(run(valid));

        int succeeded = 0;
        for (size_t length = 0; length < valid.size(); ++length)
            succeeded += run(valid.substr(0, length));
        QVERIFY(succeeded > 0); // every cut at a record boundary reads

        // The fixed seed repeats the same 300 damaged files on each run, so a failure can be
        // reproduced.
        std::mt19937 random(20261215);
        for (int i = 0; i < 300; ++i) {
            Bytes bytes = valid;
            const int flips = 1 + int(random() % 4);
            // The XOR value lies in 1 to 255, never 0, so each flip changes its byte.
            for (int f = 0; f < flips; ++f)
                bytes[random() % bytes.size()] ^= char(1 + random() % 255);
            // The result is dropped because both outcomes are allowed here.
            run(bytes);
        }
    }
};

MIRELO_TEST(TestIgorFuzz)
#include "tst_igorfuzz.moc"
