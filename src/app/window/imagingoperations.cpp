/*
 * Turns events from the Imaging tab's controls into calls on the image manager, and sets the
 * controls again when the selection of thumbnails changes. Limits and gradients take one path:
 * targets() reads the selected thumbnails and the manager applies the change to that list, where
 * an empty list stands for all images. A change of group sets the image type first, then the
 * group, and last any channels. The object keeps no image state of its own; it works on the
 * window's manager, views and filter, so these must outlive it.
 */
#include "window/imagingoperations.h"

#include "base/elidedlabel.h"
#include "imaging/colorgradientcombobox.h"
#include "imaging/createimagefilter.h"
#include "imaging/image2d.h"
#include "imaging/imagecarousel.h"
#include "imaging/imagefilter.h"
#include "imaging/imagegraphicsitem.h"
#include "imaging/imagemanager.h"
#include "imaging/imagingexportwidget.h"
#include "imaging/imagingthumbnailsview.h"
#include "imaging/mireloimage.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "widgets/channelscombobox.h"

#include "ui_plenarwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QJsonObject>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QtDebug>

#include <algorithm>

using MireloImaging::LimitType;

namespace {

// Six significant digits keep the line edits short: 0.5 reads "0.5" and 1234567 reads
// "1.23457e+06". The text is for display, so the image's own limit keeps its full precision.
QString limitText(double value)
{
    return QString::number(value, 'g', 6);
}

// The search goes by the item's data and not by its text, because the two limit boxes label one
// type differently ("10%" and "90%" are both Percentile90). A type without an entry leaves the box
// as it was.
void selectLimitType(QComboBox *box, LimitType type)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i, Qt::UserRole).value<LimitType>() == type) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

// A box with no current item gives an invalid variant, which converts to the enum's zero value.
LimitType currentLimitType(const QComboBox *box)
{
    return box->currentData(Qt::UserRole).value<LimitType>();
}

// The channel's mass, when it has one.
bool massOf(const QSharedPointer<MireloImage> &image, double *mass)
{
    // A null image and an image without a channel both end as an invalid variant, so neither has a
    // mass.
    const QSharedPointer<TimeSeriesData> channel = image ? image->channel() : QSharedPointer<TimeSeriesData>();
    const QVariant value = channel ? channel->property("Mass") : QVariant();
    // The output stays untouched on false; callers have to look at the result before they use the
    // number.
    if (!value.isValid())
        return false;
    *mass = value.toDouble();
    return true;
}

} // namespace

// The last argument is kept as a reference to the window's own pointer, so a filter made in
// fillGaps is seen by the window too.
ImagingOperations::ImagingOperations(QWidget *window, Ui::PlenarWindow *ui, ImageManager *manager,
                                     ImagingThumbnailsView *thumbnails, ImageCarousel *carousel,
                                     QSharedPointer<ImageFilter> &gapFillFilter)
    : m_window(window), m_ui(ui), m_manager(manager), m_thumbnails(thumbnails), m_carousel(carousel),
      m_gapFillFilter(gapFillFilter)
{
}

void ImagingOperations::chooseGroup(const QString &name)
{
    const QSharedPointer<SelectionGroup> group = Session().data()->selectionGroup(name);
    // The type is set ahead of the group, so the group arrives at a manager that is already on the
    // cell space.
    m_manager->setImageType(MireloImaging::ImageType::CellSpace);
    m_manager->setSelectionGroup(group, true);
    // The boxes show what the group's maps are made with: its channels come back with it (from the
    // session, too), and ticking one more must not drop the others.
    m_ui->imageChannelsComboBox->selectChannels(m_manager->channelNames());
    // Read from the template and not from a map, so there is a gradient to show even for a group
    // without images.
    m_ui->gradientComboBox->setCurrentGradient(m_manager->templateImage().gradient());
}

void ImagingOperations::chooseChannels(const QList<QSharedPointer<TimeSeriesData>> &channels)
{
    // The group on show is the one mapped, also when it was never picked (the first group made shows itself).
    const QString shown = m_ui->imagingGroupComboBox->currentText();
    // Null until a group has been set, hence the test before its name is read.
    const QSharedPointer<SelectionGroup> current = m_manager->selectionGroup();
    DataManager *data = Session().data();
    // The list of names is asked first because selectionGroup() throws for an unknown name, such
    // as the empty text of an empty box. If the manager already has the shown group, the switch is
    // skipped.
    if ((!current || current->name() != shown) && data->selectionGroupNames().contains(shown)) {
        m_manager->setImageType(MireloImaging::ImageType::CellSpace);
        m_manager->setSelectionGroup(data->selectionGroup(shown), false);
    }
    // The channels come last, after the group switch above, so that they are applied to the group
    // on show.
    m_manager->setChannels(channels, true);
}

// Runs at each keystroke: typing "12" sets the limit to 1 and then to 12. The line edit is not
// rewritten here, which would disturb the typing.
void ImagingOperations::typedLimit(Bound bound, const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return;
    // Read once, so the rule and the number reach the same images.
    const ImageList images = targets();
    if (bound == Bound::Lower) {
        // The rule becomes Value before the number is set, and the box follows. Moving the box in
        // code does not fire its textActivated signal, so limitRule is not entered from here.
        m_manager->setLowerLimitType(LimitType::Value, images);
        selectLimitType(m_ui->lowerLimitTypeComboBox, LimitType::Value);
        m_manager->setLowerLimit(value, images, false);
    } else {
        m_manager->setUpperLimitType(LimitType::Value, images);
        selectLimitType(m_ui->upperLimitTypeComboBox, LimitType::Value);
        m_manager->setUpperLimit(value, images, false);
    }
}

void ImagingOperations::limitRule(Bound bound)
{
    if (bound == Bound::Lower)
        m_manager->setLowerLimitType(currentLimitType(m_ui->lowerLimitTypeComboBox), targets());
    else
        m_manager->setUpperLimitType(currentLimitType(m_ui->upperLimitTypeComboBox), targets());
}

void ImagingOperations::applyGradient()
{
    m_manager->setColorGradient(m_ui->gradientComboBox->currentData(Qt::UserRole).value<QCPColorGradient>(), targets());
}

void ImagingOperations::showSelection()
{
    ImageList images = targets();
    // The scene gives its selected items in no useful order, so they are sorted before the first
    // is taken. With masses 238 and 206 and one image without a mass selected, the order is 206,
    // 238, then the image without, and the controls show the values of 206.
    std::stable_sort(images.begin(), images.end(), &ImagingOperations::displayedBefore);
    QString label;
    if (images.isEmpty()) {
        // No single image stands for the whole set, so the numbers go; the rule and gradient boxes
        // keep their last choice. The label tells that a change now reaches all images.
        m_ui->lowerLimitLineEdit->clear();
        m_ui->upperLimitLineEdit->clear();
        label = QStringLiteral("All");
    } else {
        const QSharedPointer<MireloImage> &first = images.first();
        showLimits(first);
        selectLimitType(m_ui->lowerLimitTypeComboBox, first->lowerLimitType());
        selectLimitType(m_ui->upperLimitTypeComboBox, first->upperLimitType());
        m_ui->gradientComboBox->setCurrentGradient(first->gradient());
        QStringList names;
        for (const QSharedPointer<MireloImage> &image : qAsConst(images))
            names << image->name();
        label = names.join(QStringLiteral(", "));
    }
    m_ui->selectionLabel->setText(label);
}

// Runs on the same signal as showSelection and after it. With none or several images selected it
// leaves that method's text alone.
void ImagingOperations::showSingleImageLimits()
{
    const ImageList images = targets();
    if (images.size() == 1)
        showLimits(images.first());
}

// setText does not fire textEdited, so showing the rounded numbers does not send them back through
// typedLimit as new limits.
void ImagingOperations::showLimits(const QSharedPointer<MireloImage> &image)
{
    const QCPRange limits = image->limits();
    m_ui->lowerLimitLineEdit->setText(limitText(limits.lower));
    m_ui->upperLimitLineEdit->setText(limitText(limits.upper));
}

void ImagingOperations::fillGaps(bool on)
{
    if (!on) {
        // The filter is taken off the images but the pointer is kept, so switching on again reuses
        // the same object.
        if (m_gapFillFilter)
            m_manager->removeFilter(m_gapFillFilter, ImageList());
        return;
    }
    if (!m_gapFillFilter) {
        m_gapFillFilter = createImageFilter(MireloImaging::ImageFilterType::ReplaceNull, m_manager);
        // The filter's square is as wide as one spot in pixels: with 3 pixels per spot, Rows and
        // Cols are both 3.
        const int spot = m_manager->pixelsPerSpot();
        m_gapFillFilter->fromJson(QJsonObject{{QStringLiteral("Method"), QStringLiteral("Mean")},
                                              {QStringLiteral("Shape"), QStringLiteral("Square")},
                                              {QStringLiteral("Rows"), spot},
                                              {QStringLiteral("Cols"), spot},
                                              {QStringLiteral("Replace"), false},
                                              {QStringLiteral("Surrounded"), true}});
    }
    m_manager->addFilter(m_gapFillFilter, ImageList());
}

// Divides by the factor that thumbnailsBigger multiplies by, so one click on each returns to the
// start: 0.6 becomes 0.5 and then 0.6 again, but for rounding.
void ImagingOperations::thumbnailsSmaller()
{
    m_manager->setThumbnailFraction(float(double(m_manager->thumbnailFraction()) / 1.2));
}

void ImagingOperations::thumbnailsBigger()
{
    m_manager->setThumbnailFraction(float(double(m_manager->thumbnailFraction()) * 1.2));
}

// The scene reports the change itself, and showSelection then empties the limits and sets the
// label to "All".
void ImagingOperations::clearSelection()
{
    m_thumbnails->scene()->clearSelection();
}

void ImagingOperations::openViewer(const QSharedPointer<MireloImage> &image)
{
    // The image is set before the viewer is shown, so it does not open on the previous one. The
    // size buttons act on the thumbnails alone and stay off until viewerClosed.
    m_carousel->setImage(image);
    m_carousel->show();
    m_ui->thumbnailsSmallerButton->setEnabled(false);
    m_ui->thumbnailsBiggerButton->setEnabled(false);
}

// Driven by the viewer's hidden signal and not by a particular button, so the size buttons return
// however it was closed.
void ImagingOperations::viewerClosed()
{
    m_ui->thumbnailsSmallerButton->setEnabled(true);
    m_ui->thumbnailsBiggerButton->setEnabled(true);
}

void ImagingOperations::copyImages()
{
    QGraphicsScene *scene = nullptr;
    if (m_carousel->isVisible()) {
        qDebug() << "Copy detailed image...";
        scene = m_carousel->imageView()->scene();
    } else {
        qDebug() << "Copy thumbnails...";
        scene = m_thumbnails->scene();
    }
    const QRectF area = scene->sceneRect();
    QPixmap pixmap(area.size().toSize());
    // A new pixmap has undefined content; without the fill, places where the scene paints nothing
    // would show it.
    pixmap.fill(Qt::transparent);
    // A scene with an empty rectangle gives a null pixmap, on which no painter can start.
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        scene->render(&painter, QRectF(), area, Qt::KeepAspectRatio);
    }
    QApplication::clipboard()->setImage(pixmap.toImage());
}

void ImagingOperations::openExport()
{
    if (m_manager->imageCount() == 0) {
        QMessageBox::warning(m_window, QStringLiteral("Imaging"), QStringLiteral("No images to export!"),
                             QMessageBox::Ok);
        return;
    }
    auto *exportWindow = new ImagingExportWidget(m_manager, m_thumbnails);
    // No pointer to the window is kept, so it has to delete itself when closed. It is the receiver
    // of the connection below, which therefore ends with it.
    exportWindow->setAttribute(Qt::WA_DeleteOnClose);
    exportWindow->show();
    exportWindow->resize(600, 400);
    exportWindow->setWindowTitle(QStringLiteral("Imaging Export"));
    QObject::connect(m_window, &QObject::destroyed, exportWindow, &QWidget::close);
}

void ImagingOperations::reimageAfterImport()
{
    // With no channel imaged there is nothing to bring up to date, and an import must not start
    // maps nobody asked for.
    if (m_manager->channels().isEmpty())
        return;
    DataManager *data = Session().data();
    const QSharedPointer<SelectionGroup> group = data->selectionGroup(m_ui->imagingGroupComboBox->currentText());
    const QList<QSharedPointer<TimeSeriesData>> channels =
        data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    m_manager->setImageType(MireloImaging::ImageType::CellSpace);
    m_manager->setSelectionGroup(group, false);
    m_manager->setChannels(channels, true);
}

// The group goes back to the manager unchanged; the call is made for the new data behind it. The
// channels are left as picked, unlike in reimageAfterImport.
void ImagingOperations::reimageCurrentGroup()
{
    m_manager->setSelectionGroup(m_manager->selectionGroup(), true);
}

ImagingOperations::ImageList ImagingOperations::targets() const
{
    ImageList images;
    // The type is tested before the static_cast, which checks nothing itself: a scene can hold
    // other kinds of items.
    for (QGraphicsItem *item : m_thumbnails->scene()->selectedItems())
        if (item->type() == ImageGraphicsItem::Type)
            images << static_cast<ImageGraphicsItem *>(item)->image();
    return images;
}

bool ImagingOperations::displayedBefore(const QSharedPointer<MireloImage> &a, const QSharedPointer<MireloImage> &b)
{
    // The order must be strict for the sort: two images with equal masses, or with equal names and
    // no mass, are before each other in neither direction and keep their sequence.
    double massA = 0, massB = 0;
    const bool hasA = massOf(a, &massA), hasB = massOf(b, &massB);
    if (hasA && hasB)
        return massA < massB;
    // Just one of them has a mass here, and it goes first: b without a mass gives true, a without
    // one gives false.
    if (hasA != hasB)
        return hasA;
    return a->name() < b->name();
}
