<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>FeedUpdater</name>
    <message>
        <source>No update feed is configured.</source>
        <translation>No hay ninguna fuente de actualizaciones configurada.</translation>
    </message>
    <message>
        <source>The update feed did not arrive in time.</source>
        <translation>La fuente de actualizaciones no respondió a tiempo.</translation>
    </message>
    <message>
        <source>The update feed is too large.</source>
        <translation>La respuesta de la fuente de actualizaciones es demasiado grande.</translation>
    </message>
    <message>
        <source>The update feed lists no version.</source>
        <translation>La fuente de actualizaciones no indica ninguna versión.</translation>
    </message>
    <message>
        <source>The update check failed: %1</source>
        <translation>Error al buscar actualizaciones: %1</translation>
    </message>
    <message>
        <source>A new version of %1 is available: %2 (you have %3).</source>
        <translation>Hay una nueva versión de %1 disponible: %2 (tiene instalada la %3).</translation>
    </message>
    <message>
        <source>Get the new version</source>
        <translation>Obtener la nueva versión</translation>
    </message>
    <message>
        <source>%1 is up to date.</source>
        <translation>%1 está actualizado.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Actualización de software</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>GenericToolWidget</name>
    <message>
        <source>None</source>
        <translation>Ninguno</translation>
    </message>
</context>
<context>
    <name>HueDialog</name>
    <message>
        <source>Select Hue</source>
        <translation>Seleccionar tono</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Tono</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>offline, click to re-connect</source>
        <translation>Sin conexión: haga clic para volver a conectar</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Actualizando…</translation>
    </message>
    <message>
        <source>Your applications, plug-ins, workflows, and signature editions:</source>
        <translation>Sus aplicaciones, complementos, flujos de trabajo y ediciones Signature:</translation>
    </message>
    <message>
        <source>Your applications and plug-ins:</source>
        <translation>Sus aplicaciones y complementos:</translation>
    </message>
    <message>
        <source>Tools you might love:</source>
        <translation>Herramientas que podrían gustarle:</translation>
    </message>
    <message>
        <source>A new version of the Apps Manager is available.  Click to update.</source>
        <translation>Hay una nueva versión de Apps Manager disponible. Haga clic para actualizar.</translation>
    </message>
    <message>
        <source>A new version of Vorelle Manager is available.  Click to update.</source>
        <translation>Hay una nueva versión de Vorelle Manager disponible. Haga clic para actualizar.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Skipping Too New Preset</source>
        <translation>Se omite un ajuste preestablecido demasiado reciente</translation>
    </message>
</context>
<context>
    <name>PresetManager</name>
    <message>
        <source>My %1</source>
        <translation>Mi %1</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Desinstalar</translation>
    </message>
</context>
<context>
    <name>ProductWidget</name>
    <message>
        <source>Icon</source>
        <translation>Icono</translation>
    </message>
    <message>
        <source>Learn more...</source>
        <translation>Más información…</translation>
    </message>
    <message>
        <source>v%1
up to date</source>
        <translation>v%1
actualizado</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Descargando…</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Desinstalar</translation>
    </message>
    <message>
        <source>Remove %1 from this computer?</source>
        <translation>¿Desea desinstalar %1 de este equipo?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Favorites</source>
        <translation>Favoritos</translation>
    </message>
    <message>
        <source>My Smart Presets</source>
        <translation>Mis ajustes inteligentes</translation>
    </message>
    <message>
        <source>Imported Presets</source>
        <translation>Ajustes importados</translation>
    </message>
    <message>
        <source>Light Portrait Vignette</source>
        <translation>Viñeta de retrato clara</translation>
    </message>
</context>
<context>
    <name>SaveToolPresetDialog</name>
    <message>
        <source>Save preset</source>
        <translation>Guardar ajuste preestablecido</translation>
    </message>
    <message>
        <source>Preset Name</source>
        <translation>Nombre del ajuste preestablecido</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. Please enter a different name.</source>
        <translation>Ya existe un ajuste preestablecido integrado con el nombre «%1». Introduzca otro nombre.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. Do you want to replace the existing preset with a new one?</source>
        <translation>Ya existe un ajuste preestablecido con el nombre «%1». ¿Desea sustituir el ajuste existente por uno nuevo?</translation>
    </message>
</context>
<context>
    <name>SelectiveColorWidget</name>
    <message>
        <source>Form</source>
        <translation>Formulario</translation>
    </message>
    <message>
        <source>Selective Color Tool</source>
        <translation>Herramienta de color selectivo</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Ajuste preestablecido</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Tono</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturación</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Luminancia</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Rango</translation>
    </message>
    <message>
        <source>Feather</source>
        <translation>Desvanecimiento</translation>
    </message>
    <message>
        <source>Split Color Warmth</source>
        <translation>Calidez de color dividida</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Cálido</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Frío</translation>
    </message>
    <message>
        <source>Selective Color</source>
        <translation>Color selectivo</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Product display language:</source>
        <translation>Idioma de los productos:</translation>
    </message>
    <message>
        <source>Vorelle Manager settings</source>
        <translation>Configuración de Vorelle Manager</translation>
    </message>
    <message>
        <source>Apps Manager Menu</source>
        <translation>Menú de Apps Manager</translation>
    </message>
</context>
<context>
    <name>ToolHeaderWidget</name>
    <message>
        <source>Toggle effects of the tools in this group</source>
        <translation>Activar o desactivar los efectos de las herramientas de este grupo</translation>
    </message>
    <message>
        <source>Reset the tools in this group</source>
        <translation>Restablecer las herramientas de este grupo</translation>
    </message>
</context>
<context>
    <name>ToolPresetManager</name>
    <message>
        <source>The preset file &quot;%1&quot; cannot be opened: %2</source>
        <translation>No se puede abrir el archivo de ajuste preestablecido «%1»: %2</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; is damaged (line %2): %3</source>
        <translation>El archivo de ajuste preestablecido «%1» está dañado (línea %2): %3</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a preset of this tool.</source>
        <translation>El archivo «%1» no es un ajuste preestablecido de esta herramienta.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>«%1» no se puede usar como nombre de ajuste preestablecido.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation>No se puede crear la carpeta «%1».</translation>
    </message>
    <message>
        <source>The preset file &quot;%1&quot; cannot be written: %2</source>
        <translation>No se puede escribir el archivo de ajuste preestablecido «%1»: %2</translation>
    </message>
    <message>
        <source>the disk is full or the file is too large</source>
        <translation>el disco está lleno o el archivo es demasiado grande</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted.</source>
        <translation>No se puede eliminar el ajuste preestablecido «%1».</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be deleted: %2</source>
        <translation>No se puede eliminar el ajuste preestablecido «%1»: %2</translation>
    </message>
</context>
<context>
    <name>ToolPresetWidget</name>
    <message>
        <source>Save preset...</source>
        <translation>Guardar ajuste preestablecido...</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Eliminar ajuste preestablecido</translation>
    </message>
    <message>
        <source>Export preset...</source>
        <translation>Exportar ajuste preestablecido...</translation>
    </message>
    <message>
        <source>Import preset...</source>
        <translation>Importar ajuste preestablecido...</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Ajuste preestablecido</translation>
    </message>
    <message>
        <source>Export to file…</source>
        <translation>Exportar a un archivo…</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Importar ajuste preestablecido</translation>
    </message>
    <message>
        <source>A built-in preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Ya existe un ajuste preestablecido integrado con el nombre «%1». Se guardará como %2.</translation>
    </message>
    <message>
        <source>A preset with the name &apos;%1&apos; already exists. It will be saved as %2.</source>
        <translation>Ya existe un ajuste preestablecido con el nombre «%1». Se guardará como %2.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Información</translation>
    </message>
</context>
</TS>
