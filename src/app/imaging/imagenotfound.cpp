/*
 * Builds the what() text up front, as UTF-8, from the detail.
 */
#include "imagenotfound.h"

ImageNotFound::ImageNotFound(const QString &detail)
    : m_detail(detail), m_message(QStringLiteral("ImageNotFound: %1").arg(detail).toUtf8().toStdString())
{
}
