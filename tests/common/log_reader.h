#pragma once
// The program's log file as a test reads it back: all of it, or what was written since a mark.

#include <QString>
#include <QStringList>

class LogReader
{
  public:
    // From the start of the log; mark() moves the start to the log's present end.
    void mark();
    // Everything written since the mark.
    QString text() const;
    // Its lines, empty ones left out.
    QStringList lines() const;
    // Its lines with only the message: the time and " - veltrum - " before it cut off.
    QStringList messages() const;

  private:
    qint64 m_start = 0;
};
