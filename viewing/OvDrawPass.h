// A screen's draw pass, during which the virtual objects it draws call back into the
// client (an image's selection callback), who may change scenes, cameras and screens.
#ifndef ORVANE_VIEWING_OVDRAWPASS_H
#define ORVANE_VIEWING_OVDRAWPASS_H

class COvScreen;
class COvVirtualObject;

namespace ov {

// Lives on the stack of the screen's pass. While any pass runs on this thread, no
// virtual object is freed: whoever lets one go hands it to Retire, which detaches it
// from its object (never drawn or hit again) and frees it when the outermost pass ends.
// Screens are used from one thread each, so the passes of a thread are all that can
// hold a virtual object.
class DrawPass {
public:
    explicit DrawPass(const COvScreen* screen);
    ~DrawPass();
    DrawPass(const DrawPass&) = delete;
    DrawPass& operator=(const DrawPass&) = delete;

    // True while a pass of screen runs on this thread.
    static bool Running(const COvScreen* screen);
    // Frees the virtual object now, or detached when the outermost pass ends.
    static void Retire(COvVirtualObject* object);

private:
    const COvScreen* m_pScreen;
    DrawPass* m_pOuter;
};

}  // namespace ov

#endif
