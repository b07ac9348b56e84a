#pragma once

#include <QTextDocument>

// A report document that also shows pictures given inline as data URIs (base64).
class QAQCReportDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit QAQCReportDocument(QObject *parent = nullptr);
    ~QAQCReportDocument() override;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
