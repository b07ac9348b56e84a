/*
 * Lays one large map view over its parent and steers it by buttons, a name list and the Escape
 * key. The manager's signals keep the list and the shown image current, while paging asks the
 * manager for the index anew each time, since images may come and go. Lookups that throw are
 * caught here and leave the view on its present image. An event filter on the parent and on the
 * view handles resizing and Escape.
 */
#include "imagecarousel.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "image2d.h"
#include "imagemanager.h"
#include "imagenotfound.h"
#include "mireloimage.h"
#include "widgets/overlaybutton.h"
#include "widgets/overlaywidget.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

// Needs a parent that is not null: its size is followed through the event filter, and the carousel
// covers it.
ImageCarousel::ImageCarousel(ImageManager *manager, QWidget *parent) : QWidget(parent), m_imageManager(manager)
{
    parent->installEventFilter(this);
    m_imageView = new Image2D(this, manager);
    m_imageView->setFitOnUpdate(true);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_imageView);
    setLayout(layout);
    m_imageChooser = new QComboBox(this);

    connect(manager, &ImageManager::imageCreated, this, &ImageCarousel::addImageName);
    connect(manager, &ImageManager::imagesCleared, m_imageChooser, &QComboBox::clear);
    connect(manager, &ImageManager::imageDiscarded, this,
            [this](QSharedPointer<MireloImage> image, int) { removeImageName(image); });
    connect(manager, &ImageManager::imagesChanged, this, &ImageCarousel::reloadCurrentImage);

    QWidget *viewport = m_imageView->viewport();
    // Overlay buttons sit on the map's viewport. Each is 25 wide with a gap of 5, so they start at
    // 5, 35 and 65; the chooser fills 95 to 295, and the last button starts at 300.
    auto button = [&](int x, int codePoint) {
        auto *b = new OverlayButton(viewport, 0, x, 5);
        b->setFixedSize(25, 25);
        b->setIcon(Awesome()->icon(fa::Solid, codePoint));
        return b;
    };
    m_backButton = button(5, 0xF148);
    connect(m_backButton, &QToolButton::clicked, this, &ImageCarousel::closeCarousel);
    m_previousButton = button(35, 0xF104);
    connect(m_previousButton, &QToolButton::clicked, this, &ImageCarousel::showPrevious);
    m_nextButton = button(65, 0xF105);
    connect(m_nextButton, &QToolButton::clicked, this, &ImageCarousel::showNext);

    m_chooserOverlay = new OverlayWidget(viewport, 0, 95, 5);
    auto *chooserLayout = new QHBoxLayout;
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    chooserLayout->addWidget(m_imageChooser);
    m_chooserOverlay->setLayout(chooserLayout);
    m_chooserOverlay->setFixedSize(200, 25);
    m_imageChooser->setFixedSize(200, 25);
    // Emitted only for a choice by the user, so setting the current text from code does not come
    // back as a request.
    connect(m_imageChooser, &QComboBox::textActivated, this, &ImageCarousel::showChosenImage);

    // The palette glyph is not in the icon font this program ships; its drop ("tint") stands in.
    m_colorScaleButton = button(300, 0xF043);
    m_colorScaleButton->setCheckable(true);
    // Set before the connection is made, so the initial state does not call the view.
    m_colorScaleButton->setChecked(true);
    m_colorScaleButton->setToolTip(tr("Toggles the visibility of the color scale."));
    connect(m_colorScaleButton, &QToolButton::toggled, m_imageView, &Image2D::setColorScaleVisible);

    m_imageView->installEventFilter(this);
}

ImageCarousel::~ImageCarousel() = default;

void ImageCarousel::closeCarousel()
{
    // The signal is sent only from here; the brief hiding in fitToParent does not count as
    // closing.
    hide();
    Q_EMIT hidden();
}

// A negative index turns both buttons off. With three images, index 0 allows only next, index 1
// both and index 2 only previous.
void ImageCarousel::setButtonsFor(int index)
{
    const bool known = index >= 0;
    m_previousButton->setEnabled(known && index != 0);
    m_nextButton->setEnabled(known && m_imageManager->imageCount() != index + 1);
}

// The image must not be null, as its name is read. One the manager does not hold is still shown,
// but without paging.
void ImageCarousel::setImage(QSharedPointer<MireloImage> image)
{
    m_imageView->setImage(image);
    m_backButton->updatePosition(QRect());
    m_imageChooser->setCurrentText(image->name());
    try {
        setButtonsFor(m_imageManager->indexOf(image));
    } catch (const std::exception &) {
        setButtonsFor(-1);
    }
    // Remembered so that addImageName can show an image of this name again when it is created
    // anew.
    m_currentName = image->name();
}

int ImageCarousel::shownIndex()
{
    const QSharedPointer<MireloImage> shown = m_imageView->image();
    // The manager's lookup may throw; that and a view without an image both end in -1.
    try {
        if (shown)
            return m_imageManager->indexOf(shown);
    } catch (const std::exception &) {
    }
    // The shown image is gone: nothing to page from.
    setButtonsFor(-1);
    return -1;
}

// The index must be one the manager holds at present; shownIndex has just confirmed the one the
// callers start from.
void ImageCarousel::showIndex(int index)
{
    const QSharedPointer<MireloImage> image = m_imageManager->imageAt(index);
    m_imageView->setImage(image);
    setButtonsFor(index);
    m_imageChooser->setCurrentText(image->name());
}

void ImageCarousel::showPrevious()
{
    const int i = shownIndex();
    if (i < 0)
        return;
    // At the first image this shows index 0 again instead of going below it.
    showIndex(i > 0 ? i - 1 : 0);
}

void ImageCarousel::showNext()
{
    const int i = shownIndex();
    if (i < 0)
        return;
    // Counted afresh at each click, so images added since the last one can be reached.
    const int last = m_imageManager->imageCount() - 1;
    showIndex(i < last ? i + 1 : last);
}

void ImageCarousel::showChosenImage(const QString &name)
{
    try {
        // Both lookups come before the view is touched, so a failure leaves image and buttons as
        // they were.
        const QSharedPointer<MireloImage> image = m_imageManager->imageByName(name);
        const int i = m_imageManager->indexOf(image);
        m_imageView->setImage(image);
        setButtonsFor(i);
    } catch (const std::exception &e) {
        qDebug() << "Error showing the chosen image in ImageCarousel:" << e.what();
    }
}

void ImageCarousel::addImageName(QSharedPointer<MireloImage> image)
{
    const QString name = image->name();
    m_imageChooser->addItem(name);
    // Other images only join the list; one bearing the remembered name is also put on show.
    if (name != m_currentName)
        return;
    try {
        m_imageView->setImage(m_imageManager->imageByName(m_currentName));
    } catch (const std::exception &e) {
        qDebug() << "Error setting image in ImageCarousel:" << e.what();
        return;
    }
    // Adding an entry does not select it, so the list is set to the shown name, compared exactly
    // and with case.
    m_imageChooser->setCurrentIndex(m_imageChooser->findText(m_currentName, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ImageCarousel::removeImageName(QSharedPointer<MireloImage> image)
{
    // Takes out the first entry of that name; a name not listed changes nothing.
    const int index = m_imageChooser->findText(image->name(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_imageChooser->removeItem(index);
}

// Looks the shown image up again by name, so that an object that has replaced it under the same
// name is picked up.
void ImageCarousel::reloadCurrentImage()
{
    const QSharedPointer<MireloImage> shown = m_imageView->image();
    if (!shown)
        return;
    try {
        m_imageView->setImage(m_imageManager->imageByName(shown->name()));
    } catch (const std::exception &e) {
        qDebug() << "Error setting image in ImageCarousel:" << e.what();
        return;
    }
    // The data is delivered through the event queue, so the hash is reset before the new picture
    // is drawn.
    m_imageView->resetDisplayHash();
}

void ImageCarousel::fitToParent()
{
    // The show below triggers showEvent, which calls this method again; the flag ends that second
    // call at once.
    if (m_fitting)
        return;
    m_fitting = true;
    hide();
    resize(parentWidget()->size());
    show();
    m_fitting = false;
    // Done after the resize, because the view takes the carousel's new width and height.
    m_imageView->setFixedSize(width(), height());
    m_backButton->updatePosition(QRect());
}

void ImageCarousel::showEvent(QShowEvent *event)
{
    fitToParent();
    QWidget::showEvent(event);
}

void ImageCarousel::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

bool ImageCarousel::eventFilter(QObject *watched, QEvent *event)
{
    // While hidden nothing is resized, as showEvent fits the carousel when it next appears.
    if (isVisible() && event->type() == QEvent::Resize)
        fitToParent();
    // An Escape in the map view also passes the overview on its way up: one close is enough.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && isVisible())
        closeCarousel();
    // The events are not consumed here; the watched widget still gets them.
    return QWidget::eventFilter(watched, event);
}

void ImageCarousel::keyPressEvent(QKeyEvent *event)
{
    qDebug() << Q_FUNC_INFO << event;
    // An Escape that the map view passed up has closed the carousel already.
    if (event->key() == Qt::Key_Escape && isVisible())
        closeCarousel();
    QWidget::keyPressEvent(event);
}
