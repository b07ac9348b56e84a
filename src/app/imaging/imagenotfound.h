#pragma once

#include <QString>

#include <exception>
#include <string>

// A lookup of the image manager found no image: what() is "ImageNotFound: <detail>".
class ImageNotFound : public std::exception
{
public:
    explicit ImageNotFound(const QString &detail);
    ImageNotFound(const ImageNotFound &other) = default;

    const char *what() const noexcept override { return m_message.c_str(); }
    QString detail() const { return m_detail; }

private:
    QString m_detail;
    std::string m_message;
};
