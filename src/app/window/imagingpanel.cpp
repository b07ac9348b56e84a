/*
 * Builds the Imaging tab around the window's image manager: it places the views, fills the
 * controls and keeps the group box in step with groups as they come and go. setUpViews has to run
 * before thumbnailsView() or hint() is used, since both are null until then. The group box holds
 * names alone, so a deleted group is found again by its name.
 */
#include "window/imagingpanel.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "imaging/imagecarousel.h"
#include "imaging/imagemanager.h"
#include "imaging/imagingthumbnailsview.h"
#include "imaging/mireloimaging.h"
#include "preferences/plenarpreferences.h"
#include "selections/selectiongroup.h"
#include "window/imaginghint.h"

#include "ui_plenarwindow.h"

namespace {

// Texts and types are paired by position, so a caller passes them in this order and no more than
// eight. Position 4 is Percentile90 in both boxes, labelled "10%" in the lower one and "90%" in
// the upper one.
void fillLimitPresets(QComboBox *box, const QStringList &texts)
{
    using MireloImaging::LimitType;
    const LimitType types[] = {LimitType::Value,         LimitType::Auto,          LimitType::TwoSDOfMean,
                               LimitType::TwoSDOfMedian, LimitType::Percentile90,  LimitType::Percentile95,
                               LimitType::Percentile99,  LimitType::Percentile99p9};
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(texts.at(i), QVariant::fromValue(types[i]));
    box->setCurrentIndex(0);
}

} // namespace

ImagingPanel::ImagingPanel(Ui::PlenarWindow *ui, ImageManager *manager) : m_ui(ui), m_manager(manager) {}

ImageCarousel *ImagingPanel::setUpViews()
{
    m_thumbnails = new ImagingThumbnailsView(m_ui->imageTab);
    // Both widgets are inserted directly after the frame, so the later one ends up above. With the
    // frame at 2, the thumbnails go to 3, then the note takes 3 and moves them to 4.
    const int at = m_ui->verticalLayout_3->indexOf(m_ui->imageSettingsFrame);
    m_ui->verticalLayout_3->insertWidget(at + 1, m_thumbnails);
    m_hint = new ImagingHint(m_manager, m_ui->imageTab);
    m_ui->verticalLayout_3->insertWidget(at + 1, m_hint);
    m_thumbnails->setImageManager(m_manager);
    auto *carousel = new ImageCarousel(m_manager, m_thumbnails);
    // The viewer stays out of sight until an image is opened in it.
    carousel->hide();
    return carousel;
}

void ImagingPanel::setUpControls()
{
    m_ui->thumbnailsSmallerButton->setIcon(Awesome()->icon(fa::Solid, 0xF010));
    m_ui->thumbnailsSmallerButton->setToolTip(QObject::tr("Make image thumbnails smaller"));
    m_ui->thumbnailsBiggerButton->setIcon(Awesome()->icon(fa::Solid, 0xF00E));
    m_ui->thumbnailsBiggerButton->setToolTip(QObject::tr("Make image thumbnails bigger"));
    // By name: the font has no glyph at 0xF576, its name draws the older drop.
    m_ui->fillGapsButton->setIcon(Awesome()->icon(QStringLiteral("fill-drip"), QVariantMap()));
    m_ui->fillGapsButton->setToolTip(QObject::tr("Apply a gap filling filter"));

    fillLimitPresets(m_ui->lowerLimitTypeComboBox,
                     {QStringLiteral("Value"), QStringLiteral("Auto"), QStringLiteral("2SD of Mean"),
                      QStringLiteral("2SD of Median"), QStringLiteral("10%"), QStringLiteral("5%"),
                      QStringLiteral("1%"), QStringLiteral("0.1%")});
    fillLimitPresets(m_ui->upperLimitTypeComboBox,
                     {QStringLiteral("Value"), QStringLiteral("Auto"), QStringLiteral("2SD of Mean"),
                      QStringLiteral("2SD of Median"), QStringLiteral("90%"), QStringLiteral("95%"),
                      QStringLiteral("99%"), QStringLiteral("99.9%")});

    m_ui->imageChannelsComboBox->setExclusive(false);
    const QCPColorGradient gradient = PlenarPreferences::defaultImageGradient();
    m_ui->gradientComboBox->setCurrentGradient(gradient);
    // Setting the box in code does not reach the manager, so it is told here. The empty list makes
    // the gradient the default for later images as well.
    m_manager->setColorGradient(gradient, ImageManager::ImageList());
}

void ImagingPanel::setExportIcons()
{
    m_ui->exportImagingButton->setIcon(Awesome()->icon(fa::Solid, 0xF093));
    m_ui->copyImagingButton->setIcon(Awesome()->icon(fa::Solid, 0xF0C5));
}

// Baseline groups are not offered for imaging, so they get no entry.
void ImagingPanel::groupCreated(const QSharedPointer<SelectionGroup> &group)
{
    if (group && group->type() != SelectionGroup::sgBaseline)
        m_ui->imagingGroupComboBox->addItem(group->name());
}

void ImagingPanel::groupDeleted(const QSharedPointer<SelectionGroup> &group)
{
    if (!group)
        return;
    // Case counts, so deleting "zircon" leaves "Zircon" in the list. A baseline group was never
    // added; its search gives -1 and nothing is removed.
    const int index = m_ui->imagingGroupComboBox->findText(group->name(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_ui->imagingGroupComboBox->removeItem(index);
}
