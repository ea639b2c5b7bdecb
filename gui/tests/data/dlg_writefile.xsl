<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:exsl="http://exslt.org/common" extension-element-prefixes="exsl">
  <xsl:output method="html"/>
  <xsl:template match="/">
    <exsl:document href="OUTFILE_PLACEHOLDER"><written/></exsl:document>
    <html><body><p>done</p></body></html>
  </xsl:template>
</xsl:stylesheet>
