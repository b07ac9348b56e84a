// Reader of laser experiment archives (".lax"): a zip holding "Experiment.xml", the tiles of the
// sample maps, the pictures of drawn patterns and delimited data files.
#pragma once

#include "formatsexport.h"
#include "laximage.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace pugi {
class xml_document;
}

// Every failure is raised as an exception derived from std::exception (std::runtime_error with a
// message, or the standard conversion errors for malformed numbers); the object stays usable.
// Each member read opens the archive afresh and closes it before returning.
class MIRELO_FORMATS_EXPORT LAXFile : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit LAXFile(const QString &filePath);
    ~LAXFile() override;

    Q_INVOKABLE QStringList allNames() const;
    Q_INVOKABLE QStringList imageNames() const;
    Q_INVOKABLE LAXImage getImage(const QString &name, int quality = -1) const;
    Q_INVOKABLE QImage imageForPatternName(const QString &name, const QString &imageName) const;
    Q_INVOKABLE QImage imageByPath(const QString &path) const;
    Q_INVOKABLE QString patternID(const QString &patternName) const;
    Q_INVOKABLE QByteArray readFile(const QString &filePath, bool binary = false) const;

protected:
    void parseImages();

private:
    std::unique_ptr<pugi::xml_document> m_document;
    QString m_path;
    QStringList m_imageNames;
};
