#pragma once

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// What an object of a registered class implements to be stored in keyed archives. The
// archiver records the object under its registered class name and lets it write its own
// keys; the unarchiver creates an instance of the stored class through the class registry's
// factory (so the class's plain initialisation has run) and lets it read its keys back.
//
//   class MRTrack : public platform::Object, public platform::Coding { ... };
//
//   void MRTrack::encodeWithCoder(platform::KeyedArchiver &coder) const
//   {
//       coder.encodeInt64ForKey(1, "MRTrack_version");
//       coder.encodeObjectForKey(platform::toVariant(_trackPoints), "trackPoints");
//       coder.encodeDoubleForKey(_scale, "scale");
//   }
class Coding
{
public:
    virtual ~Coding() = default;

    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;

    // Reads the object's keys into this new instance. Answering false discards the object:
    // the reference to it reads as nil (objects that referred back to it while it was being
    // read keep the instance they were given).
    virtual bool initWithCoder(KeyedUnarchiver &coder) = 0;
};

} // namespace platform
