#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Outputs written whole or not at all: each is written under a temporary folder beside its target
// and renamed into place by commit; without commit nothing of it remains.
class OutputStage
{
public:
    OutputStage() = default;
    ~OutputStage();
    OutputStage(const OutputStage &) = delete;
    OutputStage &operator=(const OutputStage &) = delete;

    // target: the file the caller names (its folder must exist and be writable); error says why not.
    bool add(const QString &target, QString &error);
    // Where the writer writes the target's file (and, for a csv result, its sibling files).
    QString stagedPath(const QString &target) const;
    // Moves every staged file to its place beside its target, over files of the same name; the
    // placed files, or error.
    bool commit(QStringList &placed, QString &error);

private:
    struct Entry
    {
        QString target;
        std::unique_ptr<QTemporaryDir> stage;
    };
    std::vector<Entry> m_entries;
};
