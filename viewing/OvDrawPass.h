// A screen's draw pass, during which the virtual objects it draws call back into the
// client (an image's selection callback), who may change scenes, cameras and screens.
#ifndef ORVANE_VIEWING_OVDRAWPASS_H
#define ORVANE_VIEWING_OVDRAWPASS_H

class COvControl;
class COvScreen;
class COvVirtualObject;

namespace ov {

// Lives on the stack of the screen's pass, registered with the screen's control. While
// any pass of a control runs, no virtual object of its cameras is freed: whoever lets
// one go hands it to Retire, which detaches it from its object (never drawn or hit
// again) and frees it when the control's outermost pass ends. Everything of a control
// runs on the client's thread, so its passes are all that can hold a virtual object.
class DrawPass {
public:
    DrawPass(COvControl* control, const COvScreen* screen);
    ~DrawPass();
    DrawPass(const DrawPass&) = delete;
    DrawPass& operator=(const DrawPass&) = delete;

    // True while a pass of screen runs under control.
    static bool Running(const COvControl* control, const COvScreen* screen);
    // Frees the virtual object now, or detached when the control's outermost pass ends.
    static void Retire(COvControl* control, COvVirtualObject* object);

private:
    // Frees what the control's passes laid aside.
    static void FreeRetired(COvControl& control);

    COvControl* m_pControl;
    const COvScreen* m_pScreen;
    DrawPass* m_pOuter;
};

}  // namespace ov

#endif
