<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html"/>
  <xsl:template match="/describecomp">
    <html><body><p id="c">CLASS=<xsl:value-of select="class"/></p>
    <xsl:for-each select="property"><p>PROP=<xsl:value-of select="@name"/>/<xsl:value-of select="type/@unit"/></p></xsl:for-each>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
