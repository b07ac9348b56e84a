#pragma once

#include <QSharedPointer>
#include <QString>
#include <QWidget>

class Image2D;
class ImageManager;
class MireloImage;
class OverlayButton;
class OverlayWidget;
class QComboBox;

// One map of a manager shown over the whole thumbnail overview, with controls to page through the
// maps, pick one by name, toggle the colour scale and close.
class ImageCarousel : public QWidget
{
    Q_OBJECT

public:
    ImageCarousel(ImageManager *manager, QWidget *parent);
    ~ImageCarousel() override;

    void setImage(QSharedPointer<MireloImage> image);

    Image2D *imageView() const { return m_imageView; }
    QComboBox *imageChooser() const { return m_imageChooser; }
    OverlayButton *backButton() const { return m_backButton; }
    OverlayButton *previousButton() const { return m_previousButton; }
    OverlayButton *nextButton() const { return m_nextButton; }
    OverlayButton *colorScaleButton() const { return m_colorScaleButton; }
    QString currentName() const { return m_currentName; }

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void hidden();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showPrevious();
    void showNext();
    void showChosenImage(const QString &name);
    void addImageName(QSharedPointer<MireloImage> image);
    void removeImageName(QSharedPointer<MireloImage> image);
    void reloadCurrentImage();
    void fitToParent();
    void closeCarousel();
    // Shows the image at index and sets both buttons by it.
    void showIndex(int index);
    // The manager's index of the shown image; -1, with both buttons off, when it holds it no more.
    int shownIndex();
    void setButtonsFor(int index);

    ImageManager *m_imageManager;
    Image2D *m_imageView;
    bool m_fitting = false;
    OverlayButton *m_backButton;
    OverlayButton *m_previousButton;
    OverlayButton *m_nextButton;
    OverlayButton *m_colorScaleButton;
    OverlayWidget *m_chooserOverlay;
    QComboBox *m_imageChooser;
    QString m_currentName;
};
