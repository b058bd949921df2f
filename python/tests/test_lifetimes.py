# Python's collection order against the library's lifetime rules: whatever is dropped
# first, nothing freed is reached and nothing listed is lost.
import gc
import itertools
import weakref

import pytest

import orvane

NAMES = ["control", "window", "scene", "camera", "screen", "line", "label"]


def build():
    control = orvane.Control()
    parts = dict(control=control, window=orvane.MemoryWindow(64, 48),
                 scene=orvane.Scene(control), camera=orvane.Camera(control),
                 line=orvane.LineObject(control, start=(-20, 0, 2000), end=(20, 0, 2000)),
                 label=orvane.TextObject(control, "hi", position=(0, 10, 2000), size=(30, 12)))
    parts["screen"] = orvane.Screen(control, parts["window"])
    parts["scene"].add(parts["line"])
    parts["scene"].add(parts["label"])
    parts["scene"].add_camera(parts["camera"])
    parts["screen"].add_camera(parts["camera"])
    parts["scene"].update()
    control.add_listener(lambda *event: None)
    return parts


# Every order would be 5040 builds: rotations and reversals cover each part first and last.
ORDERS = [NAMES[i:] + NAMES[:i] for i in range(len(NAMES))]
ORDERS += [list(reversed(o)) for o in ORDERS]


@pytest.mark.parametrize("order", ORDERS, ids=lambda o: "-".join(n[:2] for n in o))
def test_any_deletion_order(order):
    parts = build()
    refs = {name: weakref.ref(part) for name, part in parts.items()}
    if order[0] == "control":
        parts["control"].close()  # stopped early: what is left still draws
    for name in order:
        del parts[name]
        gc.collect()
        if "scene" in parts:
            parts["scene"].update()
        # The scene lists the objects and the camera; the screen its window and camera.
        survivors = {n for n, r in refs.items() if r() is not None}
        if "scene" in survivors:
            assert {"line", "label", "camera", "control"} <= survivors
        if "screen" in survivors:
            assert {"window", "camera", "control"} <= survivors
        if survivors - {"control", "window"}:
            assert "control" in survivors
    assert all(r() is None for r in refs.values())


def test_removed_object_is_collected_and_drawn_no_more():
    parts = build()
    line = weakref.ref(parts.pop("line"))
    assert line() is not None  # listed by the scene
    parts["scene"].remove(line())
    gc.collect()
    assert line() is None
    parts["scene"].update()
    assert parts["screen"].object_at(32 - 15, 24) is None


def test_object_moved_to_another_scene_is_listed_once():
    parts = build()
    other = orvane.Scene(parts["control"])
    other.add(parts["line"])
    assert parts["line"].scene is other
    assert parts["line"] not in parts["scene"].objects and parts["line"] in other.objects
    line = weakref.ref(parts.pop("line"))
    del other
    gc.collect()
    assert line() is None


def test_objects_refuse_what_is_not_a_control():
    for make in (orvane.Scene, orvane.Camera, lambda c: orvane.Screen(c, orvane.MemoryWindow(1, 1)),
                 lambda c: orvane.LineObject(c, start=(0, 0, 1), end=(1, 0, 1))):
        with pytest.raises(TypeError):
            make(None)
