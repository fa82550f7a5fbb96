// What the colorimetry window asks of the object that fills it.
#pragma once

namespace vistaro {

class CColorimetryDialog;

class ColorimetryOwner {
public:
    // A setting of the window changed: show the last values again.
    virtual void Redo() = 0;
    // A button of the window: the collected points are cleared.
    virtual void ClearHistory() = 0;
    // The window ends: nothing may reach it afterwards.
    virtual void DialogDestroyed(CColorimetryDialog* dialog) = 0;

protected:
    ~ColorimetryOwner() = default;
};

} // namespace vistaro
