#pragma once

#include "mireloarray.h"
#include "mireloimaging.h"

#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

#include <mutex>

class ImageManager;
class MireloImage;
class QGridLayout;
class QWidget;

// A post-processing step of an image matrix, shared by every image whose filter list holds it.
// Parameters are guarded by the filter's mutex: apply copies them once under it at its start, and
// form edits, fromJson, toJson and hash take it too, so one result never mixes two settings.
class ImageFilter : public QObject
{
    Q_OBJECT

public:
    explicit ImageFilter(ImageManager *im);

    QString name() const { return m_name; }
    MireloImaging::ImageFilterType type() const { return m_type; }
    QUuid uuid() const;
    ImageManager *imageManager() const { return m_imageManager; }

    virtual uint hash();
    virtual void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) = 0;
    virtual QWidget *settingsWidget() = 0;
    virtual void toJson(QJsonObject &json) = 0;
    virtual void fromJson(const QJsonObject &json) = 0;

Q_SIGNALS:
    void changed();

protected:
    // The settings object's "uuid" text; the caller holds m_mutex.
    QString uuidText() const { return m_uuid.toString(QUuid::WithoutBraces); }
    // Takes "uuid" from the object when it holds the key; the caller holds m_mutex.
    void readUuid(const QJsonObject &json);
    // A whole number of the settings object: 0 when missing, not a number or not whole.
    static int wholeNumber(const QJsonObject &json, const QString &key);
    // Fills a form's grid with one line edit per element of kernel, a member guarded by m_mutex;
    // an edit stores the cell and emits changed().
    void fillKernelGrid(QGridLayout *grid, QWidget *form, arma::fmat *kernel);

    QString m_name;
    MireloImaging::ImageFilterType m_type = MireloImaging::ImageFilterType::BoxSmoothRows;
    QUuid m_uuid;
    ImageManager *m_imageManager;
    mutable std::mutex m_mutex;
};

Q_DECLARE_METATYPE(QSharedPointer<ImageFilter>)
