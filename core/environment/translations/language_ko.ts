<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>업데이트 소스가 설정되어 있지 않습니다.</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>업데이트 소스가 제시간에 응답하지 않았습니다.</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>업데이트 소스의 응답이 너무 큽니다.</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>업데이트 소스에 버전 정보가 없습니다.</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>업데이트 확인에 실패했습니다: %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>%1의 새 버전 %2을(를) 사용할 수 있습니다(현재 버전: %3).</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>새 버전 받기</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1이(가) 최신 버전입니다.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>소프트웨어 업데이트</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>GenericToolWidget</name>
    <message>
        <source>None</source>
        <translation>없음</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>색조 선택</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>색조</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>offline, click to re-connect</source>
        <translation>오프라인 상태입니다. 클릭하여 다시 연결하세요.</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>업데이트하는 중…</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>내 애플리케이션, 플러그인, 워크플로 및 Signature 에디션:</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>내 애플리케이션 및 플러그인:</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>추천 도구:</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>새 버전의 Apps Manager를 사용할 수 있습니다. 클릭하여 업데이트하세요.</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>새 버전의 Vorelle Manager를 사용할 수 있습니다. 클릭하여 업데이트하세요.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>너무 최신 버전의 프리셋을 건너뜁니다</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>내 %1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>설치</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>열기</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>업데이트</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>제거</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>아이콘</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>자세히 알아보기…</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
최신 버전</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>다운로드하는 중…</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>제거</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>이 컴퓨터에서 %1을(를) 제거하시겠습니까?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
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
    <message>
        <source>Light Portrait Vignette</source>
        <translation>밝은 인물 비네트</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>프리셋 저장</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>프리셋 이름</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>&apos;%1&apos; 이름의 기본 제공 프리셋이 이미 있습니다. 다른 이름을 입력하십시오.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>&apos;%1&apos; 이름의 프리셋이 이미 있습니다. 기존 프리셋을 새 프리셋으로 바꾸시겠습니까?</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>양식</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>선택 색상 도구</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>프리셋</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>색조</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>채도</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>휘도</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>범위</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>페더</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>분할 색상 온도</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>따뜻함</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>차가움</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>선택 색상</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>제품 표시 언어:</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Vorelle Manager 설정</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Apps Manager 메뉴</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>이 그룹 도구의 효과 켜기/끄기</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>이 그룹의 도구 재설정</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>프리셋 파일 &quot;%1&quot;을(를) 열 수 없습니다: %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>프리셋 파일 &quot;%1&quot;이(가) 손상되었습니다(%2행): %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>&quot;%1&quot; 파일은 이 도구의 프리셋이 아닙니다.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>&quot;%1&quot;은(는) 프리셋 이름으로 사용할 수 없습니다.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>&quot;%1&quot; 폴더를 만들 수 없습니다.</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>프리셋 파일 &quot;%1&quot;을(를) 쓸 수 없습니다: %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>디스크가 가득 찼거나 파일이 너무 큽니다</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>프리셋 &quot;%1&quot;을(를) 삭제할 수 없습니다.</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>프리셋 &quot;%1&quot;을(를) 삭제할 수 없습니다: %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>프리셋 저장...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>프리셋 삭제</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>프리셋 내보내기...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>프리셋 가져오기...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>프리셋</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>파일로 내보내기…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>프리셋 가져오기</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>&apos;%1&apos; 이름의 기본 제공 프리셋이 이미 있습니다. %2(으)로 저장됩니다.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>&apos;%1&apos; 이름의 프리셋이 이미 있습니다. %2(으)로 저장됩니다.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>정보</translation>
    </message>
</context>
</TS>
