<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>Источник обновлений не настроен.</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>Источник обновлений не ответил вовремя.</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>Ответ источника обновлений слишком велик.</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>Источник обновлений не указывает ни одной версии.</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>Не удалось проверить наличие обновлений: %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>Доступна новая версия %1: %2 (установлена версия %3).</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>Загрузить новую версию</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>Установлена последняя версия %1.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Обновление программы</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>GenericToolWidget</name>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>Выбор оттенка</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Оттенок</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>offline, click to re-connect</source>
        <translation>Нет подключения – нажмите, чтобы подключиться снова</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Обновление…</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>Ваши приложения, плагины, рабочие процессы и издания Signature:</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>Ваши приложения и плагины:</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>Инструменты, которые могут вам понравиться:</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>Доступна новая версия Apps Manager. Нажмите, чтобы обновить.</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>Доступна новая версия Vorelle Manager. Нажмите, чтобы обновить.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>Пропущен пресет более новой версии</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>Мой %1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Удалить</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>Значок</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>Подробнее…</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
последняя</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Загрузка…</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>Удалить %1 с этого компьютера?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>Мои умные пресеты</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Импортированные пресеты</translation>
    </message>
    <message>
        <source>Light Portrait Vignette</source>
        <translation>Светлая портретная виньетка</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>Сохранить пресет</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>Имя пресета</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>Встроенный пресет с именем «%1» уже существует. Введите другое имя.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>Пресет с именем «%1» уже существует. Заменить существующий пресет новым?</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>Инструмент выборочного цвета</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Пресет</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Оттенок</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Яркость</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Диапазон</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>Растушевка</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>Раздельная теплота цвета</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Тёплый</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Холодный</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>Выборочный цвет</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>Язык отображения продуктов:</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Настройки Vorelle Manager</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Меню Apps Manager</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>Включить или выключить эффекты инструментов этой группы</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>Сбросить инструменты этой группы</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>Не удаётся открыть файл пресета «%1»: %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>Файл пресета «%1» повреждён (строка %2): %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>Файл «%1» не является пресетом этого инструмента.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>«%1» нельзя использовать как имя пресета.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>Не удаётся создать папку «%1».</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>Не удаётся записать файл пресета «%1»: %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>диск заполнен или файл слишком велик</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>Не удаётся удалить пресет «%1».</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>Не удаётся удалить пресет «%1»: %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>Сохранить пресет...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Удалить пресет</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>Экспортировать пресет...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>Импортировать пресет...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Пресет</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>Экспорт в файл…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Импорт пресета</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Встроенный пресет с именем «%1» уже существует. Он будет сохранён как %2.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Пресет с именем «%1» уже существует. Он будет сохранён как %2.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Информация</translation>
    </message>
</context>
</TS>
