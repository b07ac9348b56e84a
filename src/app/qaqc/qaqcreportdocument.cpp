/*
 * Decodes base64 pictures embedded in a report's HTML, so that they show without a file on disk,
 * and leaves other resources to QTextDocument.
 */
#include "qaqc/qaqcreportdocument.h"

#include <QByteArray>
#include <QImage>
#include <QUrl>

QAQCReportDocument::QAQCReportDocument(QObject *parent) : QTextDocument(parent) {}

QAQCReportDocument::~QAQCReportDocument() = default;

QVariant QAQCReportDocument::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("data")) {
        // data:[<media type>][;base64],<data>
        const QString text = name.toString(QUrl::FullyEncoded);
        const int comma = text.indexOf(QLatin1Char(','));
        if (comma > 0 && text.left(comma).endsWith(QLatin1String(";base64"))) {
            const QImage image = QImage::fromData(QByteArray::fromBase64(text.mid(comma + 1).toLatin1()));
            // Data that yields no picture falls through to the base class.
            if (!image.isNull())
                return image;
        }
    }
    return QTextDocument::loadResource(type, name);
}
