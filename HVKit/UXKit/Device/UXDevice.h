#pragma once

#include <QString>

// The machine the program runs on: its hardware model, an identifier of the machine and the
// system version numbers callers combine (always 10 and 10).
class UXDevice
{
public:
    // The shared device, made on first use.
    static UXDevice &currentDevice();

    // 12 upper-case hexadecimal digits identifying this installation, the same in every run;
    // derived from the installation's random identifier, never from a network card.
    QString systemGUIDString() const;
    // Vendor and product of the DMI tables, or nil.
    QString model() const;
    unsigned systemVersionMajor() const { return 10; }
    unsigned systemVersionMinor() const { return 10; }

private:
    UXDevice() = default;
};
