# The module drawing scenes: the README's minimal scene, listeners, errors, scene files.
import json
import pathlib
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import orvane
from conftest import RED, near

BACKGROUND = (20, 26, 34)
ORANGE = (255, 140, 26)


def minimal_scene(control, picture, window):
    """The README's minimal scene: one framed picture and an arrow."""
    scene = orvane.Scene(control)
    camera = orvane.Camera(control, position=(0, 0, 0), forward=(0, 0, 1), up=(0, 1, 0))
    screen = orvane.Screen(control, window, background=BACKGROUND)
    image = orvane.ImageObject(control, picture, position=(-100, 0, 2000), size=(320, 240),
                               pixels=(160, 120), frame=(3, (240, 240, 240)))
    arrow = orvane.LineObject(control, start=(90, 0, 2000), end=(260, 0, 2000), width=6,
                              color=ORANGE, end_arrow=True)
    scene.add(image)
    scene.add(arrow)
    scene.add_camera(camera)
    screen.add_camera(camera)
    return scene, camera, screen, image, arrow


README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def test_readme_script(picture, tmp_path):
    text = README.read_text()
    block = text[text.index("<!-- minimal python -->"):]
    script = block[block.index("```python\n") + 10:block.index("\n```\n")]
    out = tmp_path / "readme.png"
    run = subprocess.run([sys.executable, "-c", script, picture, str(out)],
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "(360, 640, 3) True"
    pixels = np.asarray(Image.open(out).convert("RGB"))
    assert near(pixels[180, 220], RED) and near(pixels[180, 500], ORANGE, 0)


def test_minimal_scene_pixels_and_hits(control, picture, tmp_path):
    window = orvane.MemoryWindow(640, 360)
    scene, camera, screen, image, arrow = minimal_scene(control, picture, window)
    assert orvane.render_until_loaded(screen, timeout=10)

    pixels = window.pixels
    assert pixels.shape == (360, 640, 3) and pixels.dtype == np.uint8
    # Picture centre (x 320 - 100), arrow shaft, a corner of the background: top-down RGB.
    assert near(pixels[180, 220], RED)
    assert near(pixels[180, 500], ORANGE, 0)
    assert near(pixels[5, 5], BACKGROUND, 0)
    assert screen.object_at(220, 180) is image
    assert screen.object_at(5, 5) is None

    out = tmp_path / "out.png"
    window.save_png(str(out))
    assert np.array_equal(np.asarray(Image.open(out).convert("RGB")), pixels)


def test_listener_hears_events_on_the_python_objects(control, picture, monkeypatch):
    window = orvane.MemoryWindow(64, 64)
    scene, camera, screen, image, arrow = minimal_scene(control, picture, window)
    heard = []

    def listener(event, subject, where=None):
        heard.append((event, subject, where))
        if event == "object_moved" and subject is arrow:
            scene.remove(arrow)  # a listener may change the scene
            raise RuntimeError("reported, not raised through the library")

    unraised = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: unraised.append(u.exc_value))
    control.add_listener(listener)
    orvane.Camera(control)  # heard while being built: no Python object to name yet
    arrow.move((1, 0, 0))
    camera.pan(5)
    control.remove_listener(listener)
    image.position = (0, 0, 2000)

    assert heard == [("camera_rolled", None, None), ("object_moved", arrow, None), ("object_removed", arrow, scene),
                     ("camera_rolled", camera, None)]
    assert arrow.scene is None and image.scene is scene
    assert [str(e) for e in unraised] == ["reported, not raised through the library"]


@pytest.mark.parametrize("make, code", [
    (lambda c, p: orvane.LineObject(c, start=(0, 0, 1), end=(1, 0, 1), width=0), -59000),
    (lambda c, p: orvane.ImageObject(c, p, position=(0, 0, 1), size=(0, 1), pixels=(1, 1)),
     -51000),
    (lambda c, p: orvane.ImageObject(c, p, position=(0, 0, 1), size=(1, 1), pixels=(1, 1),
                                     frame=(-1, (0, 0, 0))), -58000),
    (lambda c, p: orvane.Camera(c).look((0, 0, 1), (0, 0, 2)), -10002),
    (lambda c, p: orvane.MemoryWindow(0, 0).save_png(p + ".png"), -63001),
    (lambda c, p: orvane.Control(log="/nonexistent/orvane.log"), 56000),
])
def test_failures_raise_with_code(control, picture, make, code):
    with pytest.raises(orvane.Error) as failure:
        make(control, picture)
    assert failure.value.code == code
    assert failure.value.log == "" or str(code) in failure.value.log


def test_scene_file_renders(tmp_path, picture):
    path = tmp_path / "scene.json"
    path.write_text(json.dumps({
        "format": 1,
        "screen": {"width": 320, "height": 200, "background": [0, 0, 255]},
        "cameras": [{"id": "front"}],
        "objects": [{"type": "picture", "position": [0, 0, 2000], "size": [100, 100],
                     "versions": [{"name": picture, "width": 160, "height": 120}]}],
    }))
    loaded = orvane.load_scene(str(path))
    pixels = loaded.render(timeout=10)
    assert loaded.loaded and pixels.shape == (200, 320, 3)
    assert near(pixels[100, 160], RED) and near(pixels[5, 5], (0, 0, 255), 0)
    with pytest.raises(ValueError):
        orvane.load_scene(str(tmp_path / "missing.json"))
