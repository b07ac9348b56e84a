#pragma once

#include <QString>

class ProbeSteps;

// Reads a netCDF file the way the PerkinElmer reader does, through the netCDF library: the global
// attributes it takes and the header of each variable it reads, with the variable's fill value;
// not the values. A file the library cannot open, or an attribute or header it cannot read, fails
// the walk (an exception); what is merely absent the reader refuses itself.
class NetCDFWalk
{
public:
    NetCDFWalk(const QString &path, ProbeSteps &steps);
    void run();

private:
    void readAttribute(int dataSet, int variable, const char *name);

    QString m_path;
    ProbeSteps &m_steps;
};
