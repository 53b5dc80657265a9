#pragma once

#include <QIODevice>

struct zip_file;

// One entry of a package, read as its inflated bytes. A read fails when the entry's checksum does
// not match or when it yields more or fewer bytes than its directory entry declares: a reader
// never sees more than that, whatever the compressed data would expand to.
class TkxPackageEntry : public QIODevice {
public:
    TkxPackageEntry(zip_file* file, quint64 declaredSize);
    ~TkxPackageEntry() override;

    bool isSequential() const override { return true; }
    // Why the last read failed; empty while it has not.
    const QString& Fault() const { return FaultText; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Fail(const QString& fault);

    zip_file* File;
    quint64 DeclaredSize;
    quint64 Delivered = 0;
    QString FaultText;
};
