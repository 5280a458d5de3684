#!/usr/bin/env python3
"""Write the sample texts in samples/: short texts of our own in each
legacy encoding, made with Python's codecs, each beside its UTF-8 form.
Every character is checked against our own tables first, so the library
must convert the samples exactly as the codecs do.

    python3 tools/gen_samples.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gen_test_vectors import check_against_tables  # noqa: E402

SAMPLES = [
    # file stem, codec, file suffix, text
    ("zh-hans", "gb2312", "gb2312",
     "春天的早晨，小河边的柳树发出了新芽。\n"
     "孩子们背着书包走过石桥，一边走一边唱歌。\n"
     "老人坐在门口喝茶，看着太阳慢慢升起。\n"),
    ("zh-hans-hz", "hz", "hz",
     "今天下雨，我们在家里读书。\n"
     "窗外的小鸟也躲到了树下。\n"
     "明天的温度是 15~20 度，可以去公园。\n"),
    ("zh-hant", "cp950", "big5",
     "山上有一座古老的寺廟，廟裡住著一位老和尚。\n"
     "每天清晨，他都會敲響大鐘，聲音傳遍整個山谷。\n"),
    ("ko", "cp949", "uhc",
     "봄이 오면 산과 들에 꽃이 핍니다.\n"
     "아이들은 강가에서 뛰어놀고, 할머니는 텃밭에서 상추를 심습니다.\n"
     "완성형 밖의 음절도 있습니다: 똠방각하, 뷁, 햏.\n"),
]


def main():
    out_dir = os.path.join(os.path.dirname(HERE), "samples")
    for stem, codec, suffix, text in SAMPLES:
        check_against_tables(stem, codec, text)
        legacy = text.encode(codec)
        assert legacy.decode(codec) == text
        with open(os.path.join(out_dir, f"{stem}.{suffix}.txt"), "wb") as f:
            f.write(legacy)
        with open(os.path.join(out_dir, f"{stem}.utf-8.txt"), "wb") as f:
            f.write(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
