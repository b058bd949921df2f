// A walk over a container's pointer list that stays sound while listeners and
// callbacks, called from inside the walk, add and remove elements.
#ifndef ORVANE_FOUNDATION_OVLISTWALK_H
#define ORVANE_FOUNDATION_OVLISTWALK_H

#include "OvPtrList.h"

namespace ov {

// A walk lives on the stack of the operation that walks. The container keeps the
// innermost of its walks in a private member `m_pListWalks` (with `friend class
// ov::ListWalk`), takes every element out of its lists through Unlink, so that no walk
// is left on a removed element, and calls Orphan from its destructor. Walks nest, and
// end in the reverse order of their start.
//
// A walk hands out the elements that were in the list when it started, each once:
// forward (Next) from the head, or backward (Previous) from the tail. Elements removed
// on the way are skipped; elements added on the way are left for the next walk, so that
// a listener that puts back what it is told of cannot keep a walk going for ever.
class ListWalk {
public:
    template <class T>
    ListWalk(T& owner, const CPtrList& list) : ListWalk(owner.m_pListWalks, list) {}
    ~ListWalk() { *m_ppHead = m_pOuter; }
    ListWalk(const ListWalk&) = delete;
    ListWalk& operator=(const ListWalk&) = delete;

    // The position after the one handed out last (the head at first); null at the end,
    // and once the container is gone.
    POSITION Next() {
        if (Orphaned() || m_Last == nullptr || m_At == m_Last)
            return nullptr;
        m_At = m_At != nullptr ? After(m_At) : m_pList->GetHeadPosition();
        m_bLeft = false;
        return m_At;
    }
    // The position before the one handed out last (the tail at first); null at the
    // head, and once the container is gone. Not to be mixed with Next.
    POSITION Previous() {
        if (Orphaned() || m_Last == nullptr)
            return nullptr;
        const POSITION pos = m_Last;
        m_Last = Before(pos);
        return pos;
    }
    // Walking forward: true once the element handed out last has left the list.
    bool Left() const { return m_bLeft; }
    // True once the container has been destroyed: nothing of it may be touched.
    bool Orphaned() const { return m_ppHead == &m_pOrphaned; }

    // A position the walker reads ahead at; kept on the list as Next's is. Null: none.
    POSITION Ahead() const { return m_Ahead; }
    void SetAhead(POSITION pos) { m_Ahead = pos; }

    // Moves every walk over list off pos, then takes pos out of the list.
    static void Unlink(ListWalk* head, CPtrList& list, POSITION pos) {
        for (ListWalk* walk = head; walk != nullptr; walk = walk->m_pOuter) {
            if (walk->m_pList != &list)
                continue;
            // The next step starts from the element before.
            if (walk->m_At == pos) {
                walk->m_At = walk->Before(pos);
                walk->m_bLeft = true;
            }
            // The last element to hand out (backward: the next) becomes the one before.
            if (walk->m_Last == pos)
                walk->m_Last = walk->Before(pos);
            if (walk->m_Ahead == pos)
                walk->m_Ahead = walk->After(pos);
        }
        list.RemoveAt(pos);
    }
    // Tells every walk that the container is gone; called from its destructor.
    static void Orphan(ListWalk*& head) {
        for (ListWalk* walk = head; walk != nullptr;) {
            ListWalk* outer = walk->m_pOuter;
            walk->m_ppHead = &walk->m_pOrphaned;
            walk = outer;
        }
        head = nullptr;
    }

private:
// The destructor takes the walk off the container's head again; GCC cannot always see
// that, and would call the head dangling.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    ListWalk(ListWalk*& head, const CPtrList& list)
        : m_ppHead(&head), m_pOuter(head), m_pList(&list), m_Last(list.GetTailPosition()) {
        head = this;
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
    POSITION After(POSITION pos) const {
        m_pList->GetNext(pos);
        return pos;
    }
    POSITION Before(POSITION pos) const {
        m_pList->GetPrev(pos);
        return pos;
    }

    ListWalk** m_ppHead;  // the container's head, or m_pOrphaned once it is gone
    ListWalk* m_pOrphaned = nullptr;
    ListWalk* m_pOuter;
    const CPtrList* m_pList;
    POSITION m_Last;          // the last element to hand out; null: none left
    POSITION m_At = nullptr;  // forward: the element handed out last; null: none yet
    POSITION m_Ahead = nullptr;
    bool m_bLeft = false;
};

}  // namespace ov

#endif
