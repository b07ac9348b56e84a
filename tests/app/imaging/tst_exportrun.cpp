/*
 * Drives the imaging export form from the button press to the files on disk and checks what lands
 * there: pictures, matrix tables, metadata and citations, along with the dialogs asked, the
 * warnings raised and the progress messages. Most tests build an ExportFixture, set the form's
 * boxes and formats, start an export and read the folder back with the helpers at the top. Two
 * tests make their own ImageManager and form, because they need an empty cell space or data from
 * the Agilent importer. The settings are shared by the whole process and are cleared before each
 * test, so a remembered path or a switched-off warning does not carry over.
 */
#include "agilentscan.h"
#include "exportfixture.h"
#include "testregistry.h"

#include "graphicsflowlayout.h"
#include "imagefilter.h"
#include "mireloimage.h"
#include "packedvalue.h"
#include "session/task.h"

#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

using namespace MireloImaging;

namespace {

// A filter that fails every map it is given.
class FailingFilter : public ImageFilter
{
public:
    explicit FailingFilter(ImageManager *manager) : ImageFilter(manager) {}
    void apply(MireloImage *, QSharedPointer<arma::Mat<float>>) override
    {
        // aMapThatThrows relies on this exception reaching the export run, which has to turn it
        // into one named failure and carry on with the other maps.
        throw std::runtime_error("this map cannot be built");
    }
    QWidget *settingsWidget() override { return nullptr; }
    void toJson(QJsonObject &) override {}
    void fromJson(const QJsonObject &) override {}
};

// Reads the file as UTF-8 and splits it at line ends, which text mode has already reduced to \n. A
// file that cannot be opened gives an empty list, just as an empty file does, so callers see a
// missing file as a wrong line count.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The closing newline leaves an empty string behind: "a\nb\n" splits into "a", "b" and "". One
    // such string is dropped and no more, so a table that ends in a blank row still shows it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The cells of a map's table as text: empty for NaN.
QStringList tableLines(const arma::fmat &table)
{
    QStringList lines;
    // One string per matrix row. A NaN in the last column still leaves its comma, so 2, 4, NaN
    // becomes "2,4,".
    for (arma::uword r = 0; r < table.n_rows; ++r) {
        QStringList cells;
        for (arma::uword c = 0; c < table.n_cols; ++c)
            cells << (std::isnan(table(r, c)) ? QString() : QString::number(double(table(r, c)), 'g', 6));
        lines << cells.join(QLatin1Char(','));
    }
    return lines;
}

// Numbers of one csv line, empty cells as NaN.
QVector<double> numbers(const QString &line)
{
    QVector<double> values;
    for (const QString &cell : line.split(QLatin1Char(',')))
        values << (cell.isEmpty() ? std::nan("") : cell.toDouble());
    return values;
}

// Asks the pdfinfo tool for the page count. The result is -1 when the program does not start, does
// not finish within 20 s or prints no "Pages:" line, so a comparison with 1 fails in all these
// cases.
int pdfPages(const QString &path)
{
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(20000))
        return -1;
    const QString out = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // "Pages:" is six characters long; mid(6) leaves the blanks and the number, and trimmed()
    // takes the blanks away before toInt.
    for (const QString &line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Records every message the task registry shows for the form.
struct TaskLog
{
    // In order of arrival, without direct repeats: a signal that finds the same text as the last
    // entry adds nothing.
    QStringList messages;
    QMetaObject::Connection connection;
    explicit TaskLog(QObject *form)
    {
        // The connection has no receiver object, so Qt does not end it when the log goes out of
        // scope; the destructor has to. The lambda holds this pointer, so a copied TaskLog would
        // still fill the first one.
        connection = QObject::connect(&Session(), &SessionManager::taskChanged, [this, form](QObject *object) {
            if (object != form)
                return;
            // A signal that comes when the form has no task is passed over.
            if (Task *task = Session().task(form))
                if (messages.isEmpty() || messages.last() != task->message)
                    messages << task->message;
        });
    }
    ~TaskLog() { QObject::disconnect(connection); }
};

} // namespace

// The export run: the files, their content and sizes, the dialogs, the failures and the progress.
class TestExportRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and before each data row, so every picture
    // format also starts from empty settings.
    void init() { Settings::instance()->clear(); }

    void filesAndTables()
    {
        ExportFixture f;
        // The en dash, the curly quotes and the Polish letters make the byte comparison below fail
        // if the file is written in a local 8-bit encoding.
        Session().appendCitation(QStringLiteral("Nowak – ‘Maps’ of Łódź, 2020"));
        f.check("matricesCheckBox", true);
        f.formats(int(ImageExportFormat::PNG), int(DataExportFormat::csv));
        // The log has to exist before the run starts, or "Getting things ready..." would be
        // missed.
        TaskLog log(f.form.get());
        f.run();
        QVERIFY(f.warnings.isEmpty());
        // A slash cannot stand in a file name, so the map Pb206/U238 is expected under Pb206_U238.
        for (const char *name : {"G overview.png", "G Pb206_U238.png", "G Pb206_U238 matrix.csv", "G A.png",
                                 "G A matrix.csv", "G C.png", "G metadata.csv", "references_to_cite.txt"})
            QVERIFY2(QFileInfo::exists(f.file(QString::fromUtf8(name))), name);

        // The table is the matrix turned: cell (r, c) = M(c, C - 1 - r), NaN as empty cells.
        const auto image = f.manager->imageByName(QStringLiteral("Pb206/U238"));
        const arma::fmat m = *image->generateCellSpaceData();
        const QStringList lines = readLines(f.file(QStringLiteral("G Pb206_U238 matrix.csv")));
        // The table has one line per matrix column and, checked in the loop, one cell per matrix
        // row.
        QCOMPARE(arma::uword(lines.size()), m.n_cols);
        for (int r = 0; r < lines.size(); ++r) {
            const QVector<double> row = numbers(lines.at(r));
            QCOMPARE(arma::uword(row.size()), m.n_rows);
            for (int c = 0; c < row.size(); ++c) {
                const float expected = m(arma::uword(c), m.n_cols - 1 - arma::uword(r));
                // NaN needs its own branch because a comparison with NaN is false. The tolerance
                // allows for the rounding of numbers written as text.
                QVERIFY(std::isnan(expected) ? std::isnan(row.at(c)) : std::abs(row.at(c) - expected) < 1e-4);
            }
        }

        const QStringList metadata = readLines(f.file(QStringLiteral("G metadata.csv")));
        const QSizeF size = f.manager->physicalSize();
        // The expected text uses the default number form of QString::arg, so the export has to
        // write the two sizes in that form as well.
        QCOMPARE(metadata.at(0), QStringLiteral("Map dimensions (µm),%1 x %2").arg(size.width()).arg(size.height()));
        QCOMPARE(metadata.at(1), QStringLiteral("Spot dimensions (µm),20 x 20"));

        // The citations in UTF-8, the cell-space method among them.
        QFile citations(f.file(QStringLiteral("references_to_cite.txt")));
        QVERIFY(citations.open(QIODevice::ReadOnly));
        const QByteArray bytes = citations.readAll();
        // The two newlines at the end belong to the check: a blank line has to follow the
        // citation.
        QVERIFY(bytes.contains(QStringLiteral("Nowak – ‘Maps’ of Łódź, 2020\n\n").toUtf8()));
        QVERIFY(bytes.contains(SessionManager::references.value(SessionManager::Reference(6)).toUtf8()));

        QCOMPARE(Settings::instance()->value(QStringLiteral("Imaging/LastImagingExportPath")).toString(),
                 f.folder.path());
        QVERIFY(log.messages.contains(QStringLiteral("Getting things ready...")));
        // There are three maps, so the last four messages are the three counts and the closing
        // word. What comes before them is left open, apart from the message checked above.
        QCOMPARE(log.messages.mid(log.messages.size() - 4), (QStringList{"1 / 3", "2 / 3", "3 / 3", "Finished!"}));
        // The task has to be gone from the session once the run is over.
        QVERIFY(!Session().task(f.form.get()));
    }

    void matrixTableShape()
    {
        // The 3 x 2 matrix turns into a 2 x 3 table. Its first row is the last column of m, that
        // is 2, 4, NaN, and its second row is the first column, 1, 3, 5.
        const arma::fmat m{{1, 2}, {3, 4}, {5, std::nanf("")}};
        const arma::fmat t = ImagingExportWidget::matrixTable(m);
        QCOMPARE(t.n_rows, arma::uword(2));
        QCOMPARE(t.n_cols, arma::uword(3));
        for (arma::uword r = 0; r < 2; ++r)
            for (arma::uword c = 0; c < 3; ++c) {
                const float want = m(c, 1 - r);
                QVERIFY(std::isnan(want) ? std::isnan(t(r, c)) : t(r, c) == want);
            }
        QCOMPARE(tableLines(t), (QStringList{"2,4,", "1,3,5"}));
    }

    void pictureFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("PNG") << int(ImageExportFormat::PNG) << "png";
        QTest::newRow("JPG") << int(ImageExportFormat::JPG) << "jpg";
        QTest::newRow("TIFF") << int(ImageExportFormat::TIFF) << "tiff";
        QTest::newRow("PDF") << int(ImageExportFormat::PDF) << "pdf";
    }
    void pictureFormats()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        // Qt writes TIFF through a plugin. Asking for it first gives a message that names the
        // package instead of a failure over a missing file.
        if (extension == QLatin1String("tiff"))
            QVERIFY2(QImageWriter::supportedImageFormats().contains("tiff"),
                     "no \"tiff\" picture writer: install qt5-image-formats-plugins");
        ExportFixture f;
        f.check("metadataCheckBox", false);
        f.formats(format, int(DataExportFormat::csv));
        f.run();
        QVERIFY(f.warnings.isEmpty());
        const QString map = f.file(QStringLiteral("G A.") + extension);
        const QString overview = f.file(QStringLiteral("G overview.") + extension);
        // A PDF is judged by its page count: the map and the overview have to fill one page each.
        // The pixel checks below are for the other formats.
        if (extension == QLatin1String("pdf")) {
            QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty(),
                     "no pdfinfo: install poppler-utils");
            QCOMPARE(pdfPages(map), 1);
            QCOMPARE(pdfPages(overview), 1);
            return;
        }
        QImageReader reader(map);
        const QImage picture = reader.read();
        QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
        // The width is the same for PNG, JPG and TIFF, so it must not depend on the writer.
        QCOMPARE(picture.width(), 3510);
        // With one pixel format for all pictures the alpha test below also works for JPG, which
        // has no alpha channel and reads as 255.
        const QImage whole = QImage(overview).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!whole.isNull());
        // Blank parts of the overview: white, transparency being off.
        const QColor corner = whole.pixelColor(whole.width() - 1, whole.height() - 1);
        // The limit of 250 instead of 255 leaves room for the small colour errors of lossy JPG.
        QVERIFY2(corner.red() > 250 && corner.green() > 250 && corner.blue() > 250 && corner.alpha() == 255,
                 qPrintable(corner.name(QColor::HexArgb)));
    }

    // The bottom right corner of the overview holds no map, so its pixel shows the background:
    // alpha 0 in the PNG. The second run keeps the transparency box ticked and changes the format
    // only.
    void transparentOverview()
    {
        ExportFixture f;
        f.check("transparencyCheckBox", true);
        f.check("exportIndividualsCheckBox", false);
        f.formats(int(ImageExportFormat::PNG), int(DataExportFormat::csv));
        f.run();
        QImage png(f.file(QStringLiteral("G overview.png")));
        QCOMPARE(png.pixelColor(png.width() - 1, png.height() - 1).alpha(), 0);
        // A JPG overview stays white.
        f.formats(int(ImageExportFormat::JPG), int(DataExportFormat::csv));
        f.run();
        QImage jpg(f.file(QStringLiteral("G overview.jpg")));
        QVERIFY(jpg.pixelColor(jpg.width() - 1, jpg.height() - 1).lightness() > 250);
    }

    void rotationAndMirrors()
    {
        // Exports map A from a fixture built with the given state. The fixture ends with the call,
        // so the table and the picture are read into the caller's variables before the return.
        auto tableOf = [](const QJsonObject &state, QStringList *lines, QImage *picture) {
            ExportFixture f(state);
            f.check("matricesCheckBox", true);
            f.check("exportOverviewCheckBox", false);
            f.formats(int(ImageExportFormat::PNG), int(DataExportFormat::csv));
            f.run();
            *lines = readLines(f.file(QStringLiteral("G A matrix.csv")));
            *picture = QImage(f.file(QStringLiteral("G A.png")));
            return f.manager->imageAt(0)->generateCellSpaceData();
        };
        QStringList plain, turned, mirrored;
        QImage plainPicture, turnedPicture, mirroredPicture;
        // The empty state gives the plain export that the turned and the mirrored ones are
        // measured against.
        const auto m = tableOf({}, &plain, &plainPicture);
        tableOf({{"rotation", 90.0}}, &turned, &turnedPicture);
        tableOf({{"mirrorHorizontal", true}, {"mirrorVertical", true}}, &mirrored, &mirroredPicture);
        QCOMPARE(arma::uword(plain.size()), m->n_cols);
        // Turned by 90 degrees first: R rows of C cells.
        QCOMPARE(arma::uword(turned.size()), m->n_rows);
        QCOMPARE(arma::uword(numbers(turned.first()).size()), m->n_cols);
        QVERIFY(turnedPicture.size() != plainPicture.size());
        // Mirroring changes the picture only.
        QCOMPARE(mirrored, plain);
        QCOMPARE(mirroredPicture.size(), plainPicture.size());
        // Equal tables and equal sizes alone would also pass if the mirror settings were ignored,
        // so the pixels have to differ.
        QVERIFY(mirroredPicture != plainPicture);
    }

    void cancelledDialogsWriteNothing()
    {
        ExportFixture f;
        // The folder does not exist, so the form has to ask for one. The empty answer stands for a
        // cancelled dialog, after which nothing may be written and no path remembered.
        f.setPath(f.file(QStringLiteral("missing")));
        f.folderAnswer.clear();
        f.press();
        QCOMPARE(f.folderAsked, 1);
        QVERIFY(f.files().isEmpty());
        QVERIFY(!Settings::instance()->contains(QStringLiteral("Imaging/LastImagingExportPath")));

        // Now the path is good and the export has to stop at the Excel question instead, again
        // before the first file.
        f.setPath(f.folder.path());
        f.check("matricesCheckBox", true);
        f.excelAnswer = false;
        f.press();
        QCOMPARE(f.excelAsked, 1);
        QVERIFY(f.files().isEmpty());

        // Ok with the box ticked: the warning is off from now on.
        f.check("exportIndividualsCheckBox", false);
        f.check("matricesCheckBox", false);
        f.excelAnswer = true;
        f.excelDontShow = true;
        f.check("matricesCheckBox", true);
        f.run();
        // Two questions in total: one from the cancelled press above and one from this export.
        QCOMPARE(f.excelAsked, 2);
        QCOMPARE(Settings::instance()->value(QStringLiteral("Imaging/WarnAboutExcelImagingExport")).toBool(), false);
    }

    // A path that names a plain file is treated like a missing folder: the form asks. The chosen
    // folder receives the files, while the line edit and the remembered path keep what was typed.
    void pathThatIsAFile()
    {
        ExportFixture f;
        const QString file = f.file(QStringLiteral("not a folder"));
        // The unnamed QFile creates an empty file and closes it again at the end of the statement.
        QFile(file).open(QIODevice::WriteOnly);
        QTemporaryDir chosen;
        f.folderAnswer = chosen.path();
        f.setPath(file);
        f.check("exportIndividualsCheckBox", false);
        f.run();
        QCOMPARE(f.folderAsked, 1);
        QVERIFY(QFileInfo::exists(chosen.filePath(QStringLiteral("G overview.pdf"))));
        QCOMPARE(f.child<QLineEdit>("exportPathLineEdit")->text(), file);
        QCOMPARE(Settings::instance()->value(QStringLiteral("Imaging/LastImagingExportPath")).toString(), file);
    }

    void matricesWithoutIndividuals()
    {
        ExportFixture f;
        // Starts from the real dialogs and replaces two of them, so the message box about the
        // matrices opens for real and its title and text can be read.
        ImagingExportDialogs d = ImagingExportDialogs::real();
        d.chooseFolder = [](QWidget *, const QString &, const QString &) { return QString(); };
        // Refusing the Excel question ends the export once the message box has been seen, which is
        // why the folder stays empty.
        d.confirmExcel = [](bool *) { return false; };
        f.form->setDialogs(d);
        f.check("exportIndividualsCheckBox", false);
        f.check("matricesCheckBox", true);
        QString title, text;
        // The modal box keeps click() from returning, so the timer has to be set before the click.
        // It then fires inside the box's own event loop and presses Ok there.
        QTimer::singleShot(50, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        f.child<QPushButton>("exportButton")->click();
        QCOMPARE(title, QStringLiteral("Imaging export"));
        QCOMPARE(text, QStringLiteral("Image matrices will not be exported. This option only works when exporting "
                                      "individual images as well."));
        QVERIFY(f.files().isEmpty()); // the Excel warning was cancelled
    }

    void failuresAreReported()
    {
        ExportFixture f;
        f.formats(int(ImageExportFormat::PNG), int(DataExportFormat::csv));
        f.check("matricesCheckBox", true);
        // One output of each kind is blocked: overview, metadata, citations, a map picture and a
        // matrix table.
        const QStringList blocked{"G overview.png", "G metadata.csv", "references_to_cite.txt", "G A.png",
                                  "G A matrix.csv"};
        // A folder where a file should go cannot be written.
        for (const QString &name : blocked)
            QVERIFY(QDir(f.folder.path()).mkdir(name));
        TaskLog log(f.form.get());
        f.run();
        // Five failed files have to be gathered into one warning, not shown one after the other.
        QCOMPARE(f.warnings.size(), 1);
        QVERIFY(f.warnings.first().startsWith(QStringLiteral("Imaging export: Some files could not be written:\n")));
        // section() from field 1 on drops the heading line, which leaves one file name per line.
        // They are compared as sets because their order is not part of the rule.
        const QStringList named = f.warnings.first().section(QLatin1Char('\n'), 1).split(QLatin1Char('\n'));
        QCOMPARE(QSet<QString>(named.begin(), named.end()), QSet<QString>(blocked.begin(), blocked.end()));
        QVERIFY(!log.messages.contains(QStringLiteral("Finished!")));
        // The map C was not blocked, so its picture has to be there in spite of the failures
        // before it.
        QVERIFY(QFileInfo(f.file(QStringLiteral("G C.png"))).isFile());
    }

    void aMapThatThrows()
    {
        ExportFixture f;
        f.formats(int(ImageExportFormat::PNG), int(DataExportFormat::csv));
        // The filter is put on the first map alone, the one written as "G A.png", so the warning
        // may name that file and no other.
        f.manager->addFilter(QSharedPointer<FailingFilter>::create(f.manager.get()), {f.manager->imageAt(0)});
        f.run();
        QCOMPARE(f.warnings, QStringList{"Imaging export: Some files could not be written:\nG A.png"});
        QVERIFY(QFileInfo(f.file(QStringLiteral("G Pb206_U238.png"))).isFile());
        QVERIFY(QFileInfo(f.file(QStringLiteral("G C.png"))).isFile());
    }

    void noCellSpacePoints()
    {
        // A manager whose cell space holds no points.
        ExportFixture f;
        ImageManager empty;
        empty.setImageType(ImageType::CellSpace);
        // Makes sure that the case is the one meant, a manager without points, before the form is
        // built on it.
        QVERIFY(empty.selectionIndices().is_empty());
        // The form takes the empty manager but the fixture's overview, so there is still an
        // overview picture to write.
        ImagingExportWidget form(&empty, f.overview.get());
        QStringList warnings;
        ImagingExportDialogs d = ImagingExportDialogs::real();
        d.warn = [&](QWidget *, const QString &, const QString &text) { warnings << text; };
        form.setDialogs(d);
        form.findChild<QLineEdit *>(QStringLiteral("exportPathLineEdit"))->setText(f.folder.path());
        // The enum values serve as combo box positions, so the entries of both boxes have to stay
        // in the order of their enums.
        form.findChild<QComboBox *>(QStringLiteral("formatComboBox"))->setCurrentIndex(int(ImageExportFormat::PNG));
        form.findChild<QComboBox *>(QStringLiteral("dataComboBox"))->setCurrentIndex(int(DataExportFormat::csv));
        form.findChild<QLineEdit *>(QStringLiteral("rootNameLineEdit"))->setText(QStringLiteral("E"));
        QSignalSpy finished(&form, &ImagingExportWidget::runFinished);
        form.findChild<QPushButton *>(QStringLiteral("exportButton"))->click();
        // There is no wait here: without maps the run has to finish within the click itself.
        QCOMPARE(finished.count(), 1);
        // Without points there is no spot size. The line keeps its label and its comma and has
        // nothing after them.
        QCOMPARE(readLines(f.file(QStringLiteral("E metadata.csv"))).at(1), QStringLiteral("Spot dimensions (µm),"));
        QVERIFY(QFileInfo(f.file(QStringLiteral("references_to_cite.txt"))).isFile());
        QVERIFY(QFileInfo(f.file(QStringLiteral("E overview.png"))).isFile());
        QVERIFY(warnings.isEmpty());
    }

    // A real export through the Agilent importer, with a laser log written here: five lines of 20 s
    // at 10 µm/s, 20 µm spots, 30 µm apart.
    void agilentExport()
    {
        imgfix::AgilentScan scan;
        if (!scan.available())
            QSKIP("the real exports are not beside this checkout");
        QTemporaryDir logFolder;
        // build() hands back the text of an error, and an empty text means success.
        const QString failure = scan.build(logFolder.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto channels = scan.channels;
        const auto group = scan.group;

        ImageManager manager;
        manager.setImageType(ImageType::CellSpace);
        manager.setSelectionGroup(group, false);
        ImagingThumbnailsView overview;
        overview.resize(1000, 600);
        overview.setImageManager(&manager);
        manager.setChannels(channels.mid(0, 2), true);
        // Both QTRY macros keep the event loop running while they wait, first for the two
        // thumbnails to appear in the layout and then, for up to 30 s, for their processing to
        // end.
        QTRY_COMPARE(overview.flowLayout()->count(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!overview.isProcessing(), 30000);
        QTemporaryDir folder;
        ImagingExportWidget form(&manager, &overview);
        QStringList warnings;
        ImagingExportDialogs d = ImagingExportDialogs::real();
        d.warn = [&](QWidget *, const QString &, const QString &text) { warnings << text; };
        form.setDialogs(d);
        form.findChild<QLineEdit *>(QStringLiteral("exportPathLineEdit"))->setText(folder.path());
        form.findChild<QComboBox *>(QStringLiteral("formatComboBox"))->setCurrentIndex(int(ImageExportFormat::PNG));
        form.findChild<QComboBox *>(QStringLiteral("dataComboBox"))->setCurrentIndex(int(DataExportFormat::tsv));
        form.findChild<QCheckBox *>(QStringLiteral("matricesCheckBox"))->setChecked(true);
        QSignalSpy finished(&form, &ImagingExportWidget::runFinished);
        form.findChild<QPushButton *>(QStringLiteral("exportButton"))->click();
        // The signal may already have come during the click. wait() only sees signals from now on
        // and would then time out, so the count is looked at first.
        QVERIFY(finished.count() == 1 || finished.wait(60000));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // No root name is set in this test, so the files are expected to begin with "Map". The
        // slash in a channel name is replaced as in the file names.
        const QString name = channels.first()->name().replace(QLatin1Char('/'), QLatin1Char('_'));
        QVERIFY(QImage(folder.filePath(QStringLiteral("Map %1.png").arg(name))).width() == 3510);
        const QStringList table = readLines(folder.filePath(QStringLiteral("Map %1 matrix.tsv").arg(name)));
        const auto matrix = manager.imageAt(0)->generateCellSpaceData();
        QCOMPARE(arma::uword(table.size()), matrix->n_cols);
        // Empty cells between tabs still count as parts of the split, so the width holds for a
        // line with NaN too.
        QCOMPARE(arma::uword(table.first().split(QLatin1Char('\t')).size()), matrix->n_rows);
        QVERIFY(QImage(folder.filePath(QStringLiteral("Map overview.png"))).width() > 0);
        QVERIFY(
            readLines(folder.filePath(QStringLiteral("Map metadata.tsv"))).at(1).endsWith(QStringLiteral("20 x 20")));
    }

    void closedMidRun()
    {
        ExportFixture f;
        f.formats(int(ImageExportFormat::PNG), int(DataExportFormat::csv));
        f.check("exportOverviewCheckBox", false);
        // The raw pointer is kept because the session looks up tasks by the form, also after the
        // form has been deleted.
        QObject *form = f.form.get();
        f.child<QPushButton>("exportButton")->click();
        // The task is still there after the click, which shows that the run goes on from the event
        // loop and is cut off by the reset below.
        QVERIFY(Session().task(form));
        f.form.reset();
        QVERIFY(!Session().task(form));
        // Gives timers and queued calls left over from the run time to fire; one that still used
        // the deleted form would show up here.
        QTest::qWait(100);
    }
};

MIRELO_TEST(TestExportRun)
#include "tst_exportrun.moc"
