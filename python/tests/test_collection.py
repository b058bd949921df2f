# A folder of generated photos laid out as a wall and rendered to an array.
import numpy as np
import pytest
from PIL import Image

import orvane
from conftest import near

COLOURS = [(220, 40, 40), (40, 200, 60), (40, 80, 220), (230, 200, 30)]


def test_folder_wall_renders(control, tmp_path):
    photos = tmp_path / "photos"
    photos.mkdir()
    for i, colour in enumerate(COLOURS):
        Image.new("RGB", (400, 300), colour).save(photos / f"p{i}.jpg", quality=95)
    (photos / "notes.txt").write_text("not a picture")
    collection = orvane.Collection(str(photos))
    assert len(collection) == 4 and [n[0].endswith("notes.txt") for n in collection.notes] == [True]

    scene = orvane.Scene(control)
    laid = orvane.CollectionScene(control, scene, collection, layout="wall", columns=2,
                                  thumbnails=str(tmp_path / "thumbnails"))
    assert len(laid) == 4
    start = laid.camera_start
    camera = orvane.Camera(control, position=start["position"], forward=start["forward"],
                           up=start["up"], range=start["range"])
    window = orvane.MemoryWindow(320, 240)
    screen = orvane.Screen(control, window, background=(0, 0, 0))
    scene.add_camera(camera)
    screen.add_camera(camera)
    assert orvane.render_until_loaded(screen, timeout=20)

    pixels = window.pixels.reshape(-1, 3)
    for colour in COLOURS:
        assert any(near(p, colour) for p in np.unique(pixels, axis=0)), colour
    with pytest.raises(ValueError):
        orvane.CollectionScene(control, scene, collection, layout="spiral")
