<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>즐겨찾기</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>내 스마트 프리셋</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>가져온 프리셋</translation>
    </message>
</context>
</TS>
