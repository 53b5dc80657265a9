#pragma once

#include <QByteArray>
#include <QString>

// Claims of targets in a folder that every run writing into one target tree shares, on this
// machine or on others over a network file system ("ClaimFolder"). A target is claimed by
// creating <folder>/<hash of its name> exclusively; claims are never removed, so two runs never
// write one target even when one of them has long finished.
//
// The exclusive create is a link() of a fully written file of this process onto the claim's
// name: link is atomic on NFS as on a local disk, and the claim's content (its owner) is
// complete the moment the name appears. A retransmitted link whose first reply was lost
// answers EEXIST although it made the link; the link count of this process's own file (2)
// tells that case from a claim of another run.
class TkxClaimFolder {
public:
    explicit TkxClaimFolder(QString folder);

    // Claims name (a target, relative to the target folder) for owner (the source converted
    // into it). True when the claim is held for owner: made now, or made earlier for the same
    // owner (a run started again after it was stopped). False when another owner holds it.
    // Raises EKxError when the folder cannot be used.
    bool Claim(const QString& name, const QByteArray& owner) const;

    // Links attempt (a file of this process holding owner) to claim: true when the claim is
    // held for owner afterwards. EEXIST is ours when attempt has two names (a link sent again
    // after its reply was lost) or when the claim holds the same owner.
    static bool LinkHeld(const QByteArray& attempt, const QByteArray& claim,
                         const QByteArray& owner);
    // The claim's file name for a target name: SHA-256 of its bytes, in hex.
    static QString ClaimName(const QString& name);
    const QString& Folder() const { return Path; }

private:
    QString Path; // ends in "/"
};
