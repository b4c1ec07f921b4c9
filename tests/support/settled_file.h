#pragma once

#include <QString>
#include <QThread>

#include "core/file_stamp.h"

namespace co2::test {

// Waits until the file's times lie far enough back that a stamp of it
// counts as unchanged while nothing writes it; false after ten seconds.
inline bool WaitUntilSettled(const QString& path)
{
    for (int i = 0; i < 200; ++i) {
        const FileStamp earlier = FileStamp::of(path);
        if (FileStamp::of(path).unchangedSince(earlier))
            return true;
        QThread::msleep(50);
    }
    return false;
}

}  // namespace co2::test
