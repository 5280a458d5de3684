#!/usr/bin/env python3
"""Write the detector's test fixtures in tests/detect_fixtures/: short texts
of our own, each in an encoding that cjkconv does not convert but must not
take for one of its own (made with Python's codecs, ISO-2022 and UTF-16
among them), and a Korean text with hanja in UHC.  Each file is NAME.ENCODING.txt, ENCODING as the detector
names it.

    python3 tools/gen_detect_fixtures.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "tests", "detect_fixtures")

JAPANESE = (
    "このプログラムは、テキストの文字コードを自動的に判定します。\n"
    "ファイルが見つからない場合は、エラーを表示して終了します。\n"
    "日本語の文章には、ひらがなとカタカナと漢字が混ざっています。\n"
    "設定を変更するには、メニューから「オプション」を選んでください。\n")
RUSSIAN = (
    "Программа определяет кодировку текста автоматически.\n"
    "Если файл не найден, она сообщает об ошибке и завершает работу.\n"
    "Чтобы изменить настройки, выберите пункт меню \"Параметры\".\n")
GREEK = (
    "Το πρόγραμμα αναγνωρίζει αυτόματα την κωδικοποίηση του κειμένου.\n"
    "Αν το αρχείο δεν βρεθεί, εμφανίζει μήνυμα λάθους και τερματίζει.\n"
    "Για να αλλάξετε τις ρυθμίσεις, επιλέξτε «Επιλογές» από το μενού.\n")
GERMAN = (
    "Das Programm erkennt die Kodierung eines Textes selbständig.\n"
    "Wird die Datei nicht gefunden, meldet es einen Fehler und beendet sich.\n"
    "Für Änderungen wählen Sie im Menü den Eintrag „Einstellungen“.\n")
TRADITIONAL = (
    "這個程式會自動判斷文字檔案的編碼。\n"
    "如果找不到檔案，就會顯示錯誤訊息並結束執行。\n"
    "要變更設定，請從選單中選擇「選項」。\n")
KOREAN = (
    "이 프로그램은 텍스트의 인코딩을 자동으로 판별합니다.\n"
    "파일을 찾을 수 없으면 오류를 보여 주고 끝납니다.\n"
    "설정을 바꾸려면 메뉴에서 \"옵션\"을 고르십시오.\n")
# Simplified Chinese with Korean in it: GB 18030's four-byte forms, from
# the third character on.
CHINESE_AND_KOREAN = (
    "韩文“인코딩”的意思是编码：这个程序能自动判断文本的编码。\n"
    "找不到文件时，它显示“오류”并退出。\n")
# Korean in the mixed script of laws and older prose: many hanja, which
# Korean text of today seldom has.
HANJA = (
    "大韓民國은 民主共和國이다. 大韓民國의 主權은 國民에게 있고, 모든 權力은 國民으로부터 나온다.\n"
    "國家는 法律이 定하는 바에 依하여 在外國民을 保護할 義務를 진다.\n"
    "모든 國民은 法 앞에 平等하다. 누구든지 性別·宗敎 또는 社會的 身分에 依하여 "
    "政治的·經濟的·社會的·文化的 生活의 모든 領域에 있어서 差別을 받지 아니한다.\n"
    "모든 國民은 身體의 自由를 가진다. 모든 國民은 居住·移轉의 自由를 가진다.\n"
    "모든 國民은 職業選擇의 自由를 가진다. 모든 國民은 言論·出版의 自由와 集會·結社의 自由를 가진다.\n"
    "모든 國民은 學問과 藝術의 自由를 가진다. 모든 國民은 勤勞의 權利를 가진다.\n")

THAI = (
    "\u0e42\u0e1b\u0e23\u0e41\u0e01\u0e23\u0e21\u0e19\u0e35\u0e49\u0e15\u0e23\u0e27\u0e08\u0e2b\u0e32"
    "\u0e23\u0e2b\u0e31\u0e2a\u0e2d\u0e31\u0e01\u0e02\u0e23\u0e30\u0e02\u0e2d\u0e07\u0e02\u0e49\u0e2d"
    "\u0e04\u0e27\u0e32\u0e21\u0e42\u0e14\u0e22\u0e2d\u0e31\u0e15\u0e42\u0e19\u0e21\u0e31\u0e15\u0e34\n")
POLISH = (
    "Program samodzielnie rozpoznaje kodowanie tekstu.\n"
    "Je\u015bli plik nie zostanie znaleziony, zg\u0142asza b\u0142\u0105d i ko\u0144czy dzia\u0142anie.\n"
    "Aby zmieni\u0107 ustawienia, wybierz z menu pozycj\u0119 \u201eOpcje\u201d.\n")

FIXTURES = [
    # file stem, codec, the detector's name of the encoding, text
    ("ja", "euc_jp", "euc-jp", JAPANESE),
    ("ja", "shift_jis", "shift_jis", JAPANESE),
    ("ru", "cp1251", "windows-1251", RUSSIAN),
    ("ru", "koi8_r", "koi8-r", RUSSIAN),
    ("el", "iso8859_7", "iso-8859-7", GREEK),
    ("de", "cp1252", "windows-1252", GERMAN),
    ("zh-hant", "gbk", "gbk", TRADITIONAL),
    ("zh-hans-ko", "gb18030", "gb18030", CHINESE_AND_KOREAN),
    ("ko", "johab", "johab", KOREAN),
    ("ko-hanja", "cp949", "uhc", HANJA),
    # Forms whose bytes are all ASCII, or nearly.
    ("ja", "iso2022_jp", "iso-2022-jp", JAPANESE),
    ("ko", "iso2022_kr", "iso-2022-kr", KOREAN),
    ("ja", "utf_16_le", "utf-16le", JAPANESE),
    ("ru", "utf_16_be", "utf-16be", RUSSIAN),
    # Code pages the detector does not recognise: never ours, nor any line
    # or prefix of them, though short runs of their letters are valid Big5.
    ("ru", "cp866", "cp866", RUSSIAN),
    ("th", "cp874", "windows-874", THAI),
    ("pl", "cp1250", "windows-1250", POLISH),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for stem, codec, name, text in FIXTURES:
        data = text.encode(codec)
        if data.decode(codec) != text:
            print(f"gen_detect_fixtures.py: {codec} does not keep the {stem} text", file=sys.stderr)
            return 1
        with open(os.path.join(OUT, f"{stem}.{name}.txt"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
