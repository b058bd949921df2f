# Shared fixtures: a control per test and a generated picture.
import pytest
from PIL import Image

import orvane

RED = (200, 30, 40)


@pytest.fixture
def control():
    with orvane.Control(budget=16 << 20) as c:
        yield c


@pytest.fixture
def picture(tmp_path):
    """A 160 x 120 JPEG of one colour."""
    path = tmp_path / "picture.jpg"
    Image.new("RGB", (160, 120), RED).save(path, quality=95)
    return str(path)


def near(found, expected, tolerance=6):
    return all(abs(int(a) - b) <= tolerance for a, b in zip(found, expected))
