#pragma once

#include <memory>
#include <utility>

// One process-wide object: published through its global while it lives, unpublished before it
// is freed, so that nothing reaches a freed object during the end of the process (or of a
// test). Guards end in the reverse order of their start when declared one after the other.
template <class Global, class Object = Global> class TkxGlobalObject {
public:
    TkxGlobalObject(Global*& slot, std::unique_ptr<Object> object)
        : Slot(slot), Owned(std::move(object))
    {
        Slot = Owned.get();
    }
    ~TkxGlobalObject()
    {
        Slot = nullptr;
        Owned.reset();
    }
    TkxGlobalObject(const TkxGlobalObject&) = delete;
    TkxGlobalObject& operator=(const TkxGlobalObject&) = delete;

    Object* Get() const { return Owned.get(); }

private:
    Global*& Slot;
    std::unique_ptr<Object> Owned;
};
